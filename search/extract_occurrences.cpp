// The search-and-extract engine. The matching rule is a single forward pass
// that restarts at the failing byte after a partial match; the scan below
// jumps straight to the places where that rule can change its state (the
// pattern's first two characters side by side) and copies the bytes in
// between in bulk, so the files it writes are those of the byte-by-byte rule.
#include "search/extract_occurrences.h"

#include <cstdint>
#include <cstring>

namespace vesk {
namespace {

using byte = unsigned char;

constexpr const char* arrow_text = "\r\n     --> $";
constexpr const char* open_failed_text = "     - ERRORE Aprendo il File.$";
constexpr const char* read_failed_text = "     - ERRORE Leggendo dal File.$";
constexpr const char* write_failed_text = "     - ERRORE Scrivendo su File di Estirpazione.$";
constexpr const char* no_free_name_text = " ERRORE: Nessun Nome di Estirpazione Libero!$";
constexpr const char* not_found_text = " - Stringa NON Trovata.";

// Extraction names go from 001 to 999; 000 is only the starting point.
constexpr int last_name_number = 999;
// Upper bound of name advances within one choice.
constexpr int name_advance_limit = 1000;

// A one-second tone and a short silence after every failure.
void error_beep() {
  dos::sound(1000);
  dos::delay(1000);
  dos::no_sound();
  dos::delay(300);
}

// One character of the compare form as a byte test: (b | mask) == value.
// Under ignore-case an upper-case letter accepts both cases.
struct byte_class {
  byte mask = 0;
  byte value = 0;

  [[nodiscard]] bool matches(byte b) const { return static_cast<byte>(b | mask) == value; }
};

byte_class class_of(byte c, bool ignore_case) {
  if (ignore_case && c >= 'A' && c <= 'Z') return {0x20, static_cast<byte>(c | 0x20)};
  return {0, c};
}

// Finds the bytes of one class in a block, front to back. A two-case class
// is two memchr streams whose next hits are kept, so each byte of the block
// is looked at once per case.
class class_finder {
 public:
  void start(const byte_class& cls) {
    exact_ = cls.value;
    other_ = static_cast<byte>(cls.value & ~0x20);
    two_cases_ = cls.mask != 0;
  }
  // A new block of n bytes: forget the hits of the last one.
  void new_block(const byte* block, std::size_t n) {
    block_ = block;
    size_ = n;
    next_exact_ = next_other_ = 0;
    known_exact_ = known_other_ = false;
  }
  // First position >= from holding the class, or the block size. The
  // positions asked for never go down within a block.
  std::size_t find(std::size_t from) {
    if (!two_cases_) return scan(exact_, from);
    if (!known_exact_ || next_exact_ < from) {
      next_exact_ = scan(exact_, from);
      known_exact_ = true;
    }
    if (!known_other_ || next_other_ < from) {
      next_other_ = scan(other_, from);
      known_other_ = true;
    }
    return next_exact_ < next_other_ ? next_exact_ : next_other_;
  }

 private:
  std::size_t scan(byte b, std::size_t from) const {
    if (from >= size_) return size_;
    const void* hit = std::memchr(block_ + from, b, size_ - from);
    return hit == nullptr ? size_ : static_cast<std::size_t>(static_cast<const byte*>(hit) - block_);
  }

  const byte* block_ = nullptr;
  std::size_t size_ = 0;
  byte exact_ = 0;
  byte other_ = 0;
  bool two_cases_ = false;
  std::size_t next_exact_ = 0;
  std::size_t next_other_ = 0;
  bool known_exact_ = false;
  bool known_other_ = false;
};

std::uint64_t load_word(const byte* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The state and storage of one call.
class extraction_run {
 public:
  extraction_run(const dos::bounded_string& pattern, bool ignore_case, const dos::bounded_string& base_name)
      : ignore_case_(ignore_case), base_name_(base_name) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const char c = ignore_case ? dos::upper_case(pattern[i]) : pattern[i];
      compare_[i] = static_cast<byte>(c);
    }
    length_ = pattern.size();
    if (length_ > 0) {
      first_ = class_of(compare_[0], ignore_case);
      first_finder_.start(first_);
    }
    if (length_ > 1) second_ = class_of(compare_[1], ignore_case);
  }

  // The whole search of one opened file; false when a failure ended it.
  bool search(dos::dos_handle input) {
    if (length_ == 0) return true;
    for (;;) {
      std::size_t count = 0;
      if (dos::read_handle(input, read_buffer_, read_buffer_size, count) != 0) {
        report(read_failed_text);
        return false;
      }
      if (count == 0) return true;
      if (!scan_block(count)) return false;
    }
  }

  // Steps of the end: the open extraction file gets what the buffer holds
  // and is closed.
  void finish() {
    if (!open_) return;
    if (write_count_ > 0 && dos::write_handle(output_, write_buffer_, write_count_) != 0) {
      dos::write_dos_text(write_failed_text);
      error_beep();
    }
    write_count_ = 0;
    dos::close_handle(output_);
    open_ = false;
  }

  [[nodiscard]] bool found() const { return found_; }

 private:
  [[nodiscard]] byte fold(byte b) const {
    return (ignore_case_ && b >= 'a' && b <= 'z') ? static_cast<byte>(b - 32) : b;
  }

  static void report(const char* message) {
    dos::write_dos_text(message);
    error_beep();
  }

  // A failed write of the buffer: reported; the file keeps what it holds.
  void write_failed() {
    report(write_failed_text);
    write_count_ = 0;
  }

  // Appends bytes to the write buffer, writing it out whenever it is full
  // and more is to come.
  bool append(const byte* bytes, std::size_t count) {
    while (count > 0) {
      if (write_count_ == write_buffer_size) {
        if (dos::write_handle(output_, write_buffer_, write_count_) != 0) {
          write_failed();
          return false;
        }
        write_count_ = 0;
      }
      std::size_t take = write_buffer_size - write_count_;
      if (take > count) take = count;
      std::memcpy(write_buffer_ + write_count_, bytes, take);
      write_count_ += take;
      bytes += take;
      count -= take;
    }
    return true;
  }

  // Examines one block; matched_ carries a partial match over from the
  // block before and into the next one.
  bool scan_block(std::size_t n) {
    if (!anchor_chosen_) choose_anchor(n);
    first_finder_.new_block(read_buffer_, n);
    anchor_finder_.new_block(read_buffer_, n);
    block_false_hits_ = 0;
    anchor_false_hits_ = 0;
    word_scan_ = false;
    anchored_ = anchor_usable_;
    std::size_t pos = 0;
    std::size_t copied = 0;  // bytes of this block already in the write buffer
    while (pos < n) {
      if (matched_ > 0) {
        if (fold(read_buffer_[pos]) != compare_[matched_]) {
          matched_ = 0;  // the same byte is looked at again as a first character
          continue;
        }
        if (matched_ + 1 < length_) {
          ++matched_;
          ++pos;
          continue;
        }
        if (!complete_occurrence(pos, copied)) return false;
        copied = pos;
        matched_ = 0;
        continue;
      }
      if (length_ == 1) {
        const std::size_t hit = first_finder_.find(pos);
        if (hit >= n) break;
        if (!complete_occurrence(hit, copied)) return false;
        copied = hit;
        pos = hit + 1;
        continue;
      }
      std::size_t carried = 0;
      const std::size_t start =
          anchored_ ? next_occurrence_by_anchor(pos, n, carried) : next_occurrence(pos, n, carried);
      if (start >= n) {
        matched_ = carried;  // a partial match goes on in the next block
        break;
      }
      const std::size_t last = start + length_ - 1;
      if (!complete_occurrence(last, copied)) return false;
      copied = last;
      pos = last;  // the byte that completed it may begin the next one
    }
    if (open_) return append(read_buffer_ + copied, n - copied);
    return true;
  }

  // From an idle state at from: the start of the next occurrence the rule
  // finds in this block, or n when there is none; then carried is the length
  // of a partial match that reaches the end of the block. A partial match
  // that fails resumes at the failing byte, exactly as the rule does.
  std::size_t next_occurrence(std::size_t from, std::size_t n, std::size_t& carried) {
    std::size_t idle = 0;
    return next_occurrence(from, n, n, carried, idle);
  }

  // The same, but it also stops when the rule is idle at a place >= stop:
  // then it gives n and that place in idle (and carried 0).
  std::size_t next_occurrence(std::size_t from, std::size_t n, std::size_t stop, std::size_t& carried,
                              std::size_t& idle) {
    carried = 0;
    idle = n;
    std::size_t i = from;
    for (;;) {
      if (i >= stop) {
        idle = i;
        return n;
      }
      const std::size_t start = find_pair(i, n);
      if (start >= stop) {  // every place up to stop is a plain step
        idle = stop;
        return n;
      }
      if (start + 1 >= n) {
        if (first_.matches(read_buffer_[n - 1])) carried = 1;
        return n;
      }
      const std::size_t j = matched_length(start, n);
      if (j == length_) return start;
      if (start + j == n) {
        carried = j;
        return n;
      }
      i = start + j;
    }
  }

  // How many characters of the pattern stand at start (the first two known
  // to), up to the whole pattern or the end of the block.
  [[nodiscard]] std::size_t matched_length(std::size_t start, std::size_t n) const {
    std::size_t j = 2;
    while (j < length_ && start + j < n && fold(read_buffer_[start + j]) == compare_[j]) ++j;
    return j;
  }

  // The anchor: the character of the pattern that is rarest in the first
  // block. Looking for it alone skips text where the first two characters
  // stand often but the pattern never does.
  void choose_anchor(std::size_t n) {
    anchor_chosen_ = true;
    if (length_ < 2) return;
    std::uint32_t counts[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++counts[read_buffer_[i]];
    std::uint32_t best = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length_; ++i) {
      const byte_class cls = class_of(compare_[i], ignore_case_);
      std::uint32_t count = counts[cls.value];
      if (cls.mask != 0) count += counts[static_cast<byte>(cls.value & ~0x20)];
      if (count < best) {
        best = count;
        anchor_offset_ = i;
        anchor_ = cls;
      }
    }
    // Worth it only when the anchor is rare and the pattern long enough to
    // make the places of its first two characters the greater cost.
    anchor_usable_ = length_ >= 3 && best * 64 < n;
    anchor_finder_.start(anchor_);
  }

  // From an idle state at from, as next_occurrence: finds the places where
  // the whole pattern stands through its anchor, and follows the rule only
  // from a place near each of them where the rule is idle whatever came
  // before, to see whether the rule finds it or steps over it.
  std::size_t next_occurrence_by_anchor(std::size_t from, std::size_t n, std::size_t& carried) {
    std::size_t p = from;
    for (;;) {
      const std::size_t s = next_whole_pattern(p, n);
      if (!anchored_) return next_occurrence(p, n, carried);
      if (s >= n) {
        // None in this block: the rule's state at its end is still needed.
        return next_occurrence(idle_place(p, n - 1, n), n, carried);
      }
      std::size_t idle = n;
      const std::size_t found = next_occurrence(idle_place(p, s, n), n, s + 1, carried, idle);
      if (found < n || idle >= n) return found;
      p = idle;  // the rule stepped over s (it lay inside a failed partial match)
    }
  }

  // First s >= p where the whole pattern stands inside the block, or n.
  std::size_t next_whole_pattern(std::size_t p, std::size_t n) {
    std::size_t from = p + anchor_offset_;
    for (;;) {
      const std::size_t hit = anchor_finder_.find(from);
      if (hit >= n) return n;
      const std::size_t s = hit - anchor_offset_;
      if (s + length_ > n) return n;
      if (whole_pattern_at(s)) return s;
      // The anchor is common here after all: follow the rule instead.
      if (++anchor_false_hits_ > 64 && hit < anchor_false_hits_ * 16) {
        anchored_ = false;
        return n;
      }
      from = hit + 1;
    }
  }

  [[nodiscard]] bool whole_pattern_at(std::size_t s) const {
    for (std::size_t k = 0; k < length_; ++k) {
      if (fold(read_buffer_[s + k]) != compare_[k]) return false;
    }
    return true;
  }

  // A place y in [p, near] where the rule is surely idle, given that it is
  // idle at p: no partial match that begins between p and y reaches past y
  // (one that begins further back is shorter than the pattern and ends
  // before y). Tries near first, then where a partial match stepped over it.
  [[nodiscard]] std::size_t idle_place(std::size_t p, std::size_t near, std::size_t n) const {
    std::size_t y = near;
    for (int attempt = 0; attempt < 4 && y > p; ++attempt) {
      const std::size_t low = y - p >= length_ ? y - length_ + 1 : p;
      std::size_t over = y;
      for (std::size_t x = low; x < y && over == y; ++x) {
        if (first_.matches(read_buffer_[x]) && second_.matches(read_buffer_[x + 1]) &&
            (x + matched_length(x, n) > y || matched_length(x, n) == length_)) {
          over = x;
        }
      }
      if (over == y) return y;
      y = over;
    }
    return p;
  }

  // First i in [from, n - 1) where the first two characters of the pattern
  // stand at i and i + 1; n - 1 when there is none.
  std::size_t find_pair(std::size_t from, std::size_t n) {
    const std::size_t limit = n - 1;
    std::size_t i = from;
    while (i < limit && !word_scan_) {
      const std::size_t hit = first_finder_.find(i);
      if (hit >= limit) return limit;
      if (second_.matches(read_buffer_[hit + 1])) return hit;
      // The first character alone is common here: test eight places at a
      // time instead of stopping at each of them.
      if (++block_false_hits_ > 64 && hit < block_false_hits_ * 32) word_scan_ = true;
      i = hit + 1;
    }
    return i < limit ? find_pair_by_words(i, limit) : limit;
  }

  std::size_t find_pair_by_words(std::size_t i, std::size_t limit) const {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t mask0 = first_.mask * ones;
    const std::uint64_t value0 = first_.value * ones;
    const std::uint64_t mask1 = second_.mask * ones;
    const std::uint64_t value1 = second_.value * ones;
    // Bytes i .. i + 8 are read, so i + 8 must stay within the block.
    while (i + 8 <= limit) {
      const std::uint64_t here = (load_word(read_buffer_ + i) | mask0) ^ value0;
      const std::uint64_t next = (load_word(read_buffer_ + i + 1) | mask1) ^ value1;
      const std::uint64_t both = here | next;  // a zero byte: both characters stand there
      if (((both - ones) & ~both & highs) != 0) break;
      i += 8;
    }
    for (; i < limit; ++i) {
      if (first_.matches(read_buffer_[i]) && second_.matches(read_buffer_[i + 1])) return i;
    }
    return limit;
  }

  // An occurrence ends at byte last of the block: the open extraction file
  // is completed and cut where the occurrence begins, and the next one is
  // made. False when a failure ended the search.
  bool complete_occurrence(std::size_t last, std::size_t copied) {
    found_ = true;
    if (open_) {
      if (!append(read_buffer_ + copied, last + 1 - copied)) return false;
      if (dos::write_handle(output_, write_buffer_, write_count_) != 0) {
        write_failed();
        return false;
      }
      write_count_ = 0;
      dos::seek_handle(output_, -static_cast<std::int32_t>(length_));
      dos::write_handle(output_, write_buffer_, 0);
      dos::close_handle(output_);
      open_ = false;
    }
    if (!choose_free_name()) {
      report(no_free_name_text);
      return false;
    }
    dos::write_dos_text(arrow_text);
    dos::write_dos_text(name_text_);
    if (dos::create_new_handle(name_, output_) != 0) {
      report(write_failed_text);
      return false;
    }
    open_ = true;
    write_count_ = 0;
    if (length_ > 1) dos::write_handle(output_, compare_, length_ - 1);
    return true;
  }

  // Moves the name counter on to the next name that names no file at all.
  // A name whose file exists but cannot be opened is taken too, so that no
  // file is ever emptied.
  bool choose_free_name() {
    for (int advances = 1; advances < name_advance_limit && name_number_ < last_name_number; ++advances) {
      ++name_number_;
      build_name();
      dos::dos_handle probe = -1;
      const int result = dos::open_read_handle(name_, probe);
      if (result == dos::error_file_not_found) return true;
      if (result == dos::error_none) dos::close_handle(probe);
    }
    return false;
  }

  // The name as DOS takes it, and the same name with its NUL and the "$"
  // that ends it for DOS standard output.
  void build_name() {
    name_ = base_name_;
    name_ += '.';
    name_ += static_cast<char>('0' + name_number_ / 100);
    name_ += static_cast<char>('0' + name_number_ / 10 % 10);
    name_ += static_cast<char>('0' + name_number_ % 10);
    std::size_t n = name_.size();
    std::memcpy(name_text_, name_.data(), n);
    name_text_[n++] = '\0';
    name_text_[n++] = '$';
    name_text_[n] = '\0';
  }

  const bool ignore_case_;
  const dos::bounded_string& base_name_;
  byte compare_[dos::bounded_string::capacity] = {};
  std::size_t length_ = 0;
  byte_class first_;
  byte_class second_;
  class_finder first_finder_;
  std::size_t block_false_hits_ = 0;
  bool word_scan_ = false;
  bool anchor_chosen_ = false;
  bool anchor_usable_ = false;
  bool anchored_ = false;
  std::size_t anchor_offset_ = 0;
  byte_class anchor_;
  class_finder anchor_finder_;
  std::size_t anchor_false_hits_ = 0;
  std::size_t matched_ = 0;  // characters of the pattern matched so far

  byte read_buffer_[read_buffer_size];
  byte write_buffer_[write_buffer_size];
  std::size_t write_count_ = 0;
  dos::dos_handle output_ = -1;
  bool open_ = false;
  bool found_ = false;

  int name_number_ = 0;
  dos::bounded_string name_;
  char name_text_[dos::bounded_string::capacity + 3] = {};
};

}  // namespace

void extract_occurrences(const dos::bounded_string& pattern, const dos::bounded_string& file_name,
                         bool ignore_case, const dos::bounded_string& base_name) {
  extraction_run run(pattern, ignore_case, base_name);
  dos::new_line();
  dos::write_text("- ");
  dos::write_text(file_name);

  dos::dos_handle input = -1;
  if (dos::open_read_handle(file_name, input) != 0) {
    dos::write_dos_text(open_failed_text);
    error_beep();
  } else {
    run.search(input);
    run.finish();
    dos::close_handle(input);
  }

  if (run.found()) {
    dos::clear_to_end_of_line();
  } else {
    dos::write_text(not_found_text);
    dos::new_line();
  }
}

}  // namespace vesk
