// Reads the screen snapshots a program appends to its DOSHOST_SCREEN file.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct screen_snapshot {
  int number = 0;
  int cursor_x = 0;                     // from 1
  int cursor_y = 0;                     // from 1
  std::vector<std::string> rows;        // UTF-8, trailing blanks removed
  std::vector<std::string> attributes;  // two hex digits per cell
  // The attribute byte of a cell (x, y from 1).
  int attribute_at(int x, int y) const;
};

// Every snapshot of the file, in order; empty when it cannot be read.
std::vector<screen_snapshot> read_snapshots(const std::string& path);

// One speaker log line: ms and Hz (0 for "off").
struct speaker_event {
  long ms = 0;
  unsigned hz = 0;
};
std::vector<speaker_event> read_speaker_log(const std::string& path);

}  // namespace testsupport
