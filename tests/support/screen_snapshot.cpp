/*
 * Parses the two text logs a program leaves behind into lists of screen snapshots and speaker
 * events. A snapshot is a "screen" header line, text rows up to the line "attributes", then as
 * many attribute rows; lines between snapshots that are not headers are skipped.
 */
#include "tests/support/screen_snapshot.h"

#include <fstream>
#include <sstream>

namespace testsupport {

int screen_snapshot::attribute_at(int x, int y) const {
  if (y < 1 || y > static_cast<int>(attributes.size())) return -1;
  const std::string& row = attributes[static_cast<std::size_t>(y - 1)];
  // Two hex digits per cell: x = 3 reads positions 4 and 5. Below x = 1 the value wraps, so x is
  // tested before pos counts.
  auto pos = static_cast<std::size_t>((x - 1) * 2);
  if (x < 1 || pos + 2 > row.size()) return -1;
  return std::stoi(row.substr(pos, 2), nullptr, 16);
}

std::vector<screen_snapshot> read_snapshots(const std::string& path) {
  std::vector<screen_snapshot> out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("screen ", 0) != 0) continue;
    screen_snapshot snap;
    std::istringstream head(line.substr(7));
    head >> snap.number >> snap.cursor_x >> snap.cursor_y;
    while (std::getline(in, line) && line != "attributes") snap.rows.push_back(line);
    for (std::size_t i = 0; i < snap.rows.size() && std::getline(in, line); ++i)
      snap.attributes.push_back(line);
    out.push_back(std::move(snap));
  }
  return out;
}

std::vector<speaker_event> read_speaker_log(const std::string& path) {
  std::vector<speaker_event> out;
  std::ifstream in(path);
  std::string ms;
  std::string value;
  while (in >> ms >> value)
    out.push_back({std::stol(ms), value == "off" ? 0U : static_cast<unsigned>(std::stoul(value))});
  return out;
}

}  // namespace testsupport
