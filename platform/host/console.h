// The PC console on the host: the screen model, its renderer on the
// controlling terminal (or the headless stream), the keyboard, the clock and
// the speaker.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/host/key_schedule.h"
#include "platform/host/screen.h"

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
  int standard_output_fd = 1;    // DOS standard output
};

// The attribute of the screen at start: on a terminal, its own colours.
inline constexpr std::uint8_t normal_attribute = 0x07;

class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();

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

  // ---- Output.
  // Console text: to the screen, or to DOS standard output once
  // use_standard_output() was called.
  void write_text(const char* bytes, std::size_t count);
  // One byte: a byte of 128 or more shows as its code page 437 glyph.
  void write_byte(char byte);
  // DOS standard output.
  void write_standard_output(const char* bytes, std::size_t count);
  void use_standard_output() { standard_output_mode_ = true; }
  const ScreenModel& screen() const { return screen_; }
  // Cursor from 1; false (nothing moves) outside the screen.
  bool move_cursor(int x, int y);
  void clear_screen();
  void clear_to_end_of_line();
  void set_text_mode(int mode);

  // ---- Keyboard.
  bool key_pressed();
  // read_key: a snapshot first, then the next code (waiting for it).
  unsigned char read_key();
  // The next code without a snapshot (read_line's own keys).
  unsigned char next_key();
  // Appends a snapshot of the screen to the DOSHOST_SCREEN file, if any.
  void write_snapshot();

  // ---- Clock, speaker, random numbers.
  std::uint64_t now_ms() const;
  void delay(unsigned milliseconds);
  void sound(unsigned hz);
  void no_sound();
  unsigned random(unsigned n);
  void randomize();

 private:
  // Text through the screen model to the terminal or the headless stream.
  void show(const char* bytes, std::size_t count);
  // One character: a control code acts, anything else is a glyph.
  void put_unit(const TextDecoder::Unit& unit);
  // One glyph in text_attribute; bytes are its UTF-8 form as written (none
  // for a code page 437 byte).
  void put_glyph_unit(char32_t ch, const char* bytes, std::size_t count);

  // ---- Terminal renderer (terminal-posix.cpp).
  // Opens the controlling terminal; false when there is none (headless).
  bool open_terminal();
  void close_terminal();
  // Appends to what goes to the terminal at the next flush.
  void draw(const char* text);
  void draw(const std::string& text) { draw(text.c_str()); }
  // The colours of attribute, unless they are drawn already.
  void draw_attribute(std::uint8_t attribute);
  // Moves the terminal's cursor to the model's.
  void draw_cursor_position();
  // Writes and empties buffer (a gone reader drops it).
  void write_all(int fd, std::string& buffer);
  // Takes the terminal's new size after a resize signal.
  void follow_resize();
  // This program's process group owns the terminal.
  bool in_foreground() const;
  // Raw mode with signals on; false (nothing changed) in the background.
  bool take_terminal();
  // The terminal's mode as it was at start.
  void give_back_terminal();
  bool terminal_raw() const;
  // Places the model's cursor where the terminal says its cursor is.
  void ask_cursor_position();
  // Reads what the terminal sent within timeout_ms; false when nothing came.
  bool read_terminal(int timeout_ms);
  // Turns the complete key sequences read into keyboard codes.
  void decode_terminal_input(bool at_end);

  // ---- Keyboard sources (keyboard-posix.cpp).
  // Brings keys into the keyboard: those there already, or (wait) at least one.
  void fill_keyboard(bool wait);
  // One byte of the key descriptor into the keyboard; false when none came.
  bool read_key_byte(bool wait);
  // Sleeps, or jumps the virtual clock, until the clock shows ms.
  void wait_until(std::uint64_t ms);

  ConsoleOptions options_;
  bool started_ = false;
  bool finished_ = false;
  bool headless_ = true;
  bool standard_output_mode_ = false;
  bool standard_output_on_screen_ = true;

  ScreenModel screen_;
  TextDecoder child_decoder_;

  // Output buffers.
  std::string terminal_out_;
  std::string stream_out_;
  std::string standard_out_;

  // Terminal.
  int tty_fd_ = -1;
  int drawn_attribute_ = -1;       // -1: not known
  std::string terminal_in_;        // bytes read, not yet keys
  bool position_awaited_ = false;  // a cursor position answer may still come

  // Keyboard.
  std::deque<unsigned char> keyboard_;
  bool after_zero_ = false;  // the next code taken is a scan code
  bool input_ended_ = false;
  bool scheduled_ = false;
  KeySchedule schedule_;

  // Clock, speaker, random numbers, snapshots.
  std::chrono::steady_clock::time_point start_time_{};
  std::uint64_t virtual_ms_ = 0;
  unsigned tone_ = 0;
  int speaker_fd_ = -1;
  int snapshot_count_ = 0;
  std::uint64_t random_state_ = 0x853C49E6748FEA9BULL;
};

}  // namespace dos::host
