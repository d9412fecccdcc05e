// Screen snapshots for outside tests: the text and the attributes of every
// row, appended to the DOSHOST_SCREEN file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/host/console/console.h"
#include "platform/host/console/logs.h"
#include "platform/host/system_calls.h"

namespace dos::host {

namespace {

// The snapshot text of a screen.
std::string snapshot_text(const screen_model& screen, int number) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "screen " + std::to_string(number) + " " + std::to_string(screen.column() + 1) + " " +
                    std::to_string(screen.row() + 1) + "\n";
  for (int row = 0; row < screen.height(); ++row) {
    std::string text;
    std::size_t kept = 0;
    for (int column = 0; column < screen.width(); ++column) {
      char32_t ch = picture_glyph(screen.at(column, row).ch);
      append_utf8(text, ch == 0 ? U' ' : ch);
      if (ch != 0 && ch != U' ') kept = text.size();
    }
    text.resize(kept);
    out += text;
    out += '\n';
  }
  out += "attributes\n";
  for (int row = 0; row < screen.height(); ++row) {
    for (int column = 0; column < screen.width(); ++column) {
      std::uint8_t a = screen.at(column, row).attribute;
      out += hex[a >> 4];
      out += hex[a & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace

void host_console::write_snapshot() {
  if (options_.screen_file.empty()) return;
  const int fd = open_log(options_.screen_file);
  if (fd < 0) return;
  try {
    std::string text = snapshot_text(screen_, ++snapshot_count_);
    (void)write_all(fd, text.data(), text.size());
  } catch (const std::bad_alloc&) {
    // No memory for the snapshot's text: this one is left out.
  }
  ::close(fd);
}

}  // namespace dos::host
