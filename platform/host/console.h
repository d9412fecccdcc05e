// The PC console on the host: the screen model, its renderer on the
// controlling terminal (or the headless stream), the keyboard, the clock and
// the speaker.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace dos::host {

struct ConsoleOptions {
  std::optional<bool> headless;  // unset: headless when there is no controlling terminal
  int stream_fd = 1;             // headless: the plain stream of everything shown (-1: none)
  int key_fd = 0;                // headless: where the keys come from
  bool virtual_clock = false;    // DOSHOST_CLOCK=virtual
  std::optional<unsigned> seed;  // DOSHOST_SEED
  std::string keys_file;         // DOSHOST_KEYS
  std::string speaker_file;      // DOSHOST_SPEAKER
  std::string screen_file;       // DOSHOST_SCREEN
  bool no_color = false;         // NO_COLOR set, or TERM=dumb
  bool dumb_terminal = false;    // TERM=dumb: no cursor moves either
};

class Console {
 public:
  // False with a one-line message (a bad DOSHOST_KEYS line, ...).
  bool start(const ConsoleOptions& options, std::string& error);

  bool headless() const;

  // Writes out what is buffered (screen renderer, headless stream, standard output).
  void flush();

  // Around a started program: flush and give the terminal back in its normal
  // mode; afterwards take it again and ask where the cursor is.
  void prepare_for_child();
  void after_child();
  // Headless: a started program's output, shown through the screen model.
  void child_output(const char* bytes, std::size_t count);

  // Empties the keyboard and shows "^C" and a line end (Ctrl-Break).
  void break_message();

  // At the end, however it comes: final snapshot, flush, terminal restored.
  void finish();

  // From a fault handler: terminal back to normal mode; async-signal-safe.
  static void emergency_restore();

  // (the rest of the console's members)
};

}  // namespace dos::host
