// The keyboard of a scripted run: lines "<ms> <keys>" whose keys wait in the
// keyboard from that virtual time on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace dos::host {

struct schedule_line {
  std::uint64_t ms = 0;
  std::vector<unsigned char> codes;  // extended keys as 0 and the scan code
};

// Parses a schedule. False with one line naming DOSHOST_KEYS and the line
// number when a line is malformed.
bool parse_key_schedule(const std::string& text, std::vector<schedule_line>& lines, std::string& error);

class key_schedule {
 public:
  void assign(std::vector<schedule_line> lines) {
    lines_ = std::move(lines);
    next_ = 0;
  }
  // Moves the keys of every line due at now into the keyboard.
  void release(std::uint64_t now, std::deque<unsigned char>& keyboard);
  bool used_up() const { return next_ >= lines_.size(); }
  // Time of the next line not yet released (used_up() false).
  std::uint64_t next_time() const { return lines_[next_].ms; }

 private:
  std::vector<schedule_line> lines_;
  std::size_t next_ = 0;
};

}  // namespace dos::host
