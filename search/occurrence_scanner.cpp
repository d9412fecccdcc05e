// The rule's scan: the places where the pattern's first two characters
// stand side by side are the only ones where its state can change; the
// pattern's rarest character finds the places where the whole pattern
// stands, and the rule is followed only from a place near each of them.
#include "search/occurrence_scanner.h"

#include <cstdint>
#include <cstring>

namespace vesk {
namespace {

std::uint64_t load_word(const byte* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

occurrence_scanner::occurrence_scanner(const byte* compare, std::size_t length, bool ignore_case)
    : compare_(compare), length_(length), ignore_case_(ignore_case) {}

void occurrence_scanner::start_block(const byte* block, std::size_t n) {
  block_ = block;
  size_ = n;
  if (!prepared_) prepare(n);
  first_finder_.new_block(block, n);
  anchor_finder_.new_block(block, n);
  block_false_hits_ = 0;
  anchor_false_hits_ = 0;
  word_scan_ = false;
  anchored_ = anchor_usable_;
}

// At the first block: the tests of the first two characters and the anchor.
void occurrence_scanner::prepare(std::size_t n) {
  prepared_ = true;
  if (length_ > 0) {
    first_ = class_of(compare_[0], ignore_case_);
    first_finder_.start(first_);
  }
  if (length_ > 1) second_ = class_of(compare_[1], ignore_case_);
  choose_anchor(n);
}

std::size_t occurrence_scanner::next_occurrence_end(std::size_t pos) {
  const std::size_t n = size_;
  while (pos < n) {
    if (matched_ > 0) {
      // A partial match that began in the block before.
      if (fold(block_[pos]) != compare_[matched_]) {
        matched_ = 0;  // the same byte is looked at again as a first character
        continue;
      }
      if (matched_ + 1 < length_) {
        ++matched_;
        ++pos;
        continue;
      }
      matched_ = 0;
      return pos;
    }
    if (length_ == 1) return first_finder_.find(pos);
    std::size_t carried = 0;
    const std::size_t start =
        anchored_ ? next_occurrence_by_anchor(pos, n, carried) : next_occurrence(pos, n, carried);
    if (start >= n) {
      matched_ = carried;  // a partial match goes on in the next block
      return n;
    }
    return start + length_ - 1;
  }
  return n;
}

byte occurrence_scanner::fold(byte b) const {
  return (ignore_case_ && b >= 'a' && b <= 'z') ? static_cast<byte>(b - 32) : b;
}

// From an idle state at from: the start of the next occurrence the rule
// finds in this block, or n when there is none; then carried is the length
// of a partial match that reaches the end of the block. A partial match
// that fails resumes at the failing byte, exactly as the rule does.
std::size_t occurrence_scanner::next_occurrence(std::size_t from, std::size_t n, std::size_t& carried) {
  std::size_t idle = 0;
  return next_occurrence(from, n, n, carried, idle);
}

// The same, but it also stops when the rule is idle at a place >= stop:
// then it gives n and that place in idle (and carried 0).
std::size_t occurrence_scanner::next_occurrence(std::size_t from, std::size_t n, std::size_t stop,
                                                std::size_t& carried, std::size_t& idle) {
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
      if (first_.matches(block_[n - 1])) carried = 1;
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
std::size_t occurrence_scanner::matched_length(std::size_t start, std::size_t n) const {
  std::size_t j = 2;
  while (j < length_ && start + j < n && fold(block_[start + j]) == compare_[j]) ++j;
  return j;
}

// The anchor: the character of the pattern that is rarest in the first
// block. Looking for it alone skips text where the first two characters
// stand often but the pattern never does.
void occurrence_scanner::choose_anchor(std::size_t n) {
  if (length_ < 2) return;
  std::uint32_t counts[256] = {};
  for (std::size_t i = 0; i < n; ++i) ++counts[block_[i]];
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
std::size_t occurrence_scanner::next_occurrence_by_anchor(std::size_t from, std::size_t n,
                                                          std::size_t& carried) {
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
std::size_t occurrence_scanner::next_whole_pattern(std::size_t p, std::size_t n) {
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

bool occurrence_scanner::whole_pattern_at(std::size_t s) const {
  for (std::size_t k = 0; k < length_; ++k) {
    if (fold(block_[s + k]) != compare_[k]) return false;
  }
  return true;
}

// A place y in [p, near] where the rule is surely idle, given that it is
// idle at p: no partial match that begins between p and y reaches past y
// (one that begins further back is shorter than the pattern and ends
// before y). Tries near first, then where a partial match stepped over it.
std::size_t occurrence_scanner::idle_place(std::size_t p, std::size_t near, std::size_t n) const {
  std::size_t y = near;
  for (int attempt = 0; attempt < 4 && y > p; ++attempt) {
    const std::size_t low = y - p >= length_ ? y - length_ + 1 : p;
    std::size_t over = y;
    for (std::size_t x = low; x < y && over == y; ++x) {
      if (first_.matches(block_[x]) && second_.matches(block_[x + 1]) &&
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
std::size_t occurrence_scanner::find_pair(std::size_t from, std::size_t n) {
  const std::size_t limit = n - 1;
  std::size_t i = from;
  while (i < limit && !word_scan_) {
    const std::size_t hit = first_finder_.find(i);
    if (hit >= limit) return limit;
    if (second_.matches(block_[hit + 1])) return hit;
    // The first character alone is common here: test eight places at a
    // time instead of stopping at each of them.
    if (++block_false_hits_ > 64 && hit < block_false_hits_ * 32) word_scan_ = true;
    i = hit + 1;
  }
  return i < limit ? find_pair_by_words(i, limit) : limit;
}

std::size_t occurrence_scanner::find_pair_by_words(std::size_t i, std::size_t limit) const {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const std::uint64_t mask0 = first_.mask * ones;
  const std::uint64_t value0 = first_.value * ones;
  const std::uint64_t mask1 = second_.mask * ones;
  const std::uint64_t value1 = second_.value * ones;
  // Bytes i .. i + 8 are read, so i + 8 must stay within the block.
  while (i + 8 <= limit) {
    const std::uint64_t here = (load_word(block_ + i) | mask0) ^ value0;
    const std::uint64_t next = (load_word(block_ + i + 1) | mask1) ^ value1;
    const std::uint64_t both = here | next;  // a zero byte: both characters stand there
    if (((both - ones) & ~both & highs) != 0) break;
    i += 8;
  }
  for (; i < limit; ++i) {
    if (first_.matches(block_[i]) && second_.matches(block_[i + 1])) return i;
  }
  return limit;
}

}  // namespace vesk
