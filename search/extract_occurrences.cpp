// The search-and-extract engine: reads the file in blocks, lets the scanner
// find where the occurrences end, copies the bytes in between into the write
// buffer in bulk, and cuts, names and creates the extraction files, so that
// they hold what the byte-by-byte rule puts in them.
#include "search/extract_occurrences.h"

#include <cstdint>

#include "platform/common/shown_name.h"
#include "search/occurrence_scanner.h"

namespace vesk {
namespace {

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

// The two buffers of one call (on DOS each tag names storage of its own
// outside the data segment).
struct read_buffer_tag {};
struct write_buffer_tag {};

// The state and storage of one call.
class extraction_run {
 public:
  extraction_run(const dos::bounded_string& pattern, bool ignore_case, const dos::bounded_string& base_name)
      : base_name_(base_name), length_(pattern.size()), scanner_(compare_, length_, ignore_case) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const char c = ignore_case ? dos::upper_case(pattern[i]) : pattern[i];
      compare_[i] = static_cast<byte>(c);
    }
  }

  // The whole search of one opened file; false when a failure ended it.
  bool search(dos::dos_handle input) {
    if (length_ == 0) return true;
    for (;;) {
      std::size_t count = 0;
      if (dos::read_handle(input, read_buffer_.data(), read_buffer_size, count) != 0) {
        report(read_failed_text);
        return false;
      }
      if (count == 0) return true;
      if (!scan_block(count)) return false;
    }
  }

  // Steps of the end: the open extraction file gets what the buffer holds
  // and is closed. A close that fails is a failed write too, as the last
  // bytes may reach the disk only then.
  void finish() {
    if (!open_) return;
    bool written = write_count_ == 0 || dos::write_handle(output_, write_buffer_.data(), write_count_) == 0;
    write_count_ = 0;
    if (dos::close_handle(output_) != 0) written = false;
    open_ = false;
    if (!written) report(write_failed_text);
  }

  [[nodiscard]] bool found() const { return found_; }

 private:
  static void report(const char* message) {
    dos::write_dos_text(message);
    error_beep();
  }

  // A failed write of the buffer: reported once; the file is closed with what it holds.
  void write_failed() {
    report(write_failed_text);
    write_count_ = 0;
    (void)dos::close_handle(output_);  // the failure is reported already; nothing more to say
    open_ = false;
  }

  // Appends bytes to the write buffer, writing it out whenever it is full
  // and more is to come. A run that would fill the empty buffer is written
  // from where it lies instead: the file gets the same bytes, with one copy
  // less.
  bool append(dos::far_const_byte_ptr bytes, std::size_t count) {
    while (count > 0) {
      if (write_count_ == write_buffer_size) {
        if (dos::write_handle(output_, write_buffer_.data(), write_count_) != 0) {
          write_failed();
          return false;
        }
        write_count_ = 0;
      }
      if (write_count_ == 0 && count >= write_buffer_size) {
        if (dos::write_handle(output_, bytes, count) != 0) {
          write_failed();
          return false;
        }
        return true;
      }
      std::size_t take = write_buffer_size - write_count_;
      if (take > count) take = count;
      dos::far_copy(write_buffer_.data() + write_count_, bytes, take);
      write_count_ += take;
      bytes = bytes + take;
      count -= take;
    }
    return true;
  }

  // Examines one block: every occurrence that ends in it is completed, and
  // the bytes after the last one go into the write buffer.
  bool scan_block(std::size_t n) {
    scanner_.start_block(read_buffer_.data(), n);
    std::size_t pos = 0;
    std::size_t copied = 0;  // bytes of this block already in the write buffer
    for (;;) {
      const std::size_t last = scanner_.next_occurrence_end(pos);
      if (last >= n) break;
      if (!complete_occurrence(last, copied)) return false;
      copied = last;  // that byte begins the new extraction file
      pos = scanner_.resume_after(last);
    }
    if (open_) return append(read_buffer_.data() + copied, n - copied);
    return true;
  }

  // An occurrence ends at byte last of the block: the open extraction file
  // is completed and cut where the occurrence begins, and the next one is
  // made. False when a failure ended the search.
  bool complete_occurrence(std::size_t last, std::size_t copied) {
    found_ = true;
    if (open_) {
      if (!append(read_buffer_.data() + copied, last + 1 - copied)) return false;
      if (dos::write_handle(output_, write_buffer_.data(), write_count_) != 0) {
        write_failed();
        return false;
      }
      write_count_ = 0;
      // The file holds the occurrence's first bytes too: back to where it
      // began, and cut there. A file left longer than announced is a failure.
      const bool cut = dos::seek_handle(output_, -static_cast<std::int32_t>(length_)) == 0 &&
                       dos::write_handle(output_, write_buffer_.data(), 0) == 0;
      open_ = false;
      const bool closed = dos::close_handle(output_) == 0;
      if (!cut || !closed) {
        report(write_failed_text);
        return false;
      }
    }
    if (!choose_free_name()) {
      report(no_free_name_text);
      return false;
    }
    dos::write_dos_text(arrow_text);
    write_name_text();
    if (dos::create_new_handle(name_, output_) != 0) {
      report(write_failed_text);
      return false;
    }
    open_ = true;
    write_count_ = 0;
    if (length_ > 1 && dos::write_handle(output_, compare_, length_ - 1) != 0) {
      write_failed();
      return false;
    }
    return true;
  }

  // Moves the name counter on to the next name that no directory entry has.
  // Any entry makes the name taken (a file that cannot be opened, a
  // directory, a link that leads nowhere), so that nothing is ever emptied
  // or followed; only "no such file" makes it free.
  bool choose_free_name() {
    for (int advances = 1; advances < name_advance_limit && name_number_ < last_name_number; ++advances) {
      ++name_number_;
      build_name();
      if (dos::name_status(name_) == dos::error_file_not_found) return true;
    }
    return false;
  }

  // The name as DOS takes it.
  void build_name() {
    name_ = base_name_;
    name_ += '.';
    name_ += static_cast<char>('0' + name_number_ / 100);
    name_ += static_cast<char>('0' + name_number_ / 10 % 10);
    name_ += static_cast<char>('0' + name_number_ % 10);
  }

  // The same stored name with its NUL, up to the "$" that ends it for DOS
  // standard output: both are put behind it for the write and taken off
  // again (a name too long to take them is not shown).
  void write_name_text() {
    const std::size_t n = name_.size();
    if (n + 2 > dos::bounded_string::capacity) return;
    name_ += '\0';
    name_ += '$';
    dos::write_dos_text(name_.data());
    name_.truncate(n);
  }

  const dos::bounded_string& base_name_;
  byte compare_[dos::bounded_string::capacity] = {};
  std::size_t length_;
  occurrence_scanner scanner_;

  dos::far_buffer<read_buffer_size, read_buffer_tag> read_buffer_;
  dos::far_buffer<write_buffer_size, write_buffer_tag> write_buffer_;
  std::size_t write_count_ = 0;
  dos::dos_handle output_ = -1;
  bool open_ = false;
  bool found_ = false;

  int name_number_ = 0;
  dos::bounded_string name_;
};

}  // namespace

void extract_occurrences(const dos::bounded_string& pattern, const dos::bounded_string& file_name,
                         bool ignore_case, const dos::bounded_string& base_name) {
  extraction_run run(pattern, ignore_case, base_name);
  dos::new_line();
  dos::write_text("- ");
  dos::write_text(dos::shown_name(file_name));

  dos::dos_handle input = -1;
  if (dos::open_read_handle(file_name, input) != 0) {
    dos::write_dos_text(open_failed_text);
    error_beep();
  } else {
    run.search(input);
    run.finish();
    (void)dos::close_handle(input);  // only read: a failed close loses nothing
  }

  if (run.found()) {
    dos::clear_to_end_of_line();
  } else {
    dos::write_text(not_found_text);
    dos::new_line();
  }
}

}  // namespace vesk
