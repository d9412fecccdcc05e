// The PC console on the host: the screen model, its renderer on the terminal
// of standard output (or the plain stream of a virtual screen) and the
// keyboard from standard input; the clock, the speaker and the random numbers
// are its bios part.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/console/bios.h"
#include "platform/host/console/console_options.h"
#include "platform/host/console/key_schedule.h"
#include "platform/host/console/screen.h"

namespace dos::host {

// The attribute of the screen at start: on a terminal, its own colours.
inline constexpr std::uint8_t normal_attribute = 0x07;

class host_console {
 public:
  host_console() = default;
  host_console(const host_console&) = delete;
  host_console& operator=(const host_console&) = delete;
  ~host_console();

  // False with a one-line message (a bad DOSHOST_KEYS line, ...).
  bool start(const console_options& options, std::string& error);

  bool headless() const;
  // The screen is virtual (a file or pipe) while the keys come from the terminal.
  bool redirected_from_terminal() const { return headless_ && keys_from_terminal_; }

  // Writes out what is buffered (terminal renderer or plain stream), in one
  // write; nothing when nothing is pending.
  void flush() {
    if (!terminal_out_.empty() || !stream_out_.empty()) write_out();
  }

  // Around a started program: flush and give the terminal back in its normal
  // mode; afterwards, when the program drew on the terminal and this program
  // takes keys from it, ask where the cursor is.
  void prepare_for_child();
  void after_child();
  // Headless: a started program's output, shown through the screen model.
  void child_output(const char* bytes, std::size_t count);

  // Empties the keyboard and shows "^C" and a line end (Ctrl-Break).
  void break_message();
  // The Ctrl-C that ended a started program was typed in the modes it had.
  void child_ended_by_break() { child_ended_by_break_ = true; }

  // At the end, however it comes: final snapshot, flush, terminal restored.
  void finish();

  // From a fault handler: terminal back to normal mode; async-signal-safe.
  static void emergency_restore();

  // ---- Output.
  // Console text. DOS standard output shares the screen: it is the terminal
  // when standard output is one, else a virtual screen whose plain stream is
  // standard output.
  void write_text(const char* bytes, std::size_t count);
  // One byte: a byte of 128 or more shows as its code page 437 glyph.
  void write_byte(char byte);
  // DOS standard output.
  void write_standard_output(const char* bytes, std::size_t count) { show(bytes, count); }
  const screen_model& screen() const { return screen_; }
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
  // After a key wait: with a virtual screen the terminal is given back at
  // once, as a pager may be reading it too.
  void end_key_wait();
  // Counts the size changes of the terminal (read_line redraws after one).
  unsigned size_changes() {
    follow_resize();
    return size_changes_;
  }
  // read_line's Backspace: blanks the cell before the cursor, going back over
  // a wrap to the end of the row above.
  void erase_before_cursor();
  // The cells of the cursor's row before the cursor (a prompt).
  std::vector<screen_cell> cells_before_cursor() const;
  // Called while a key is awaited, once the program is in front of the
  // terminal again after a stop or a wait in the background (the shell has
  // written meanwhile); empty for none.
  void on_resume(std::function<void()> redraw);
  // Forgets a stop seen before now.
  void forget_resume();
  // Draws a prompt and the text typed so far again, on a line of their own.
  void redraw_line(const std::vector<screen_cell>& prompt, const char* text, std::size_t count);
  // SIGTERM or SIGHUP: the shell's prompt comes on a line of its own.
  void end_shown_line();

  // ---- Clock, speaker, random numbers: the bios part.
  host_bios& bios() { return bios_; }
  // The clock the keys of a schedule are timed by.
  std::uint64_t now_ms() const { return bios_.now_ms(); }

 private:
  // Text through the screen model to the terminal or the headless stream.
  void show(const char* bytes, std::size_t count);
  // One character: a control code acts, anything else is a glyph.
  void put_unit(const text_decoder::text_unit& unit);
  // A control character the screen model has taken (bell, backspace, carriage
  // return), passed on as it is to the stream or the terminal.
  void pass_control(char c);
  // One glyph in text_attribute; bytes are its UTF-8 form as written (none
  // for a code page 437 byte).
  void put_glyph_unit(char32_t ch, const char* bytes, std::size_t count);

  // What a started program left unfinished (a sequence cut short), into the
  // model only.
  void finish_child_text();

  // The buffered output to its descriptor, the size taken first.
  void write_out();

  // ---- Terminal renderer (terminal-posix.cpp).
  // Settles where the screen and the keys are: the terminal when the
  // descriptors are this process's controlling terminal.
  void open_terminal();
  void close_terminal();
  // Appends to what goes to the terminal at the next flush.
  void draw(const char* text);
  void draw(const std::string& text) { draw(text.c_str()); }
  // The colours of attribute, unless they are drawn already.
  void draw_attribute(std::uint8_t attribute);
  // Moves the terminal's cursor to the model's.
  void draw_cursor_position();
  // The terminal's columns that show the screen (its width, or the screen's).
  int visible_width() const;
  // The terminal's cursor to the model's column, when a clip left it behind.
  void sync_clipped_cursor();
  // Notes that the model's cursor is past the terminal's edge.
  void note_clipped_cursor();
  // The terminal echoes control characters typed (^C) itself now.
  bool terminal_echoes_controls() const;
  // Columns the terminal echoed for the bytes of terminal_in_ from from on,
  // typed while a started program had it; -1 when that cannot be told.
  int echoed_columns(std::size_t from) const;
  // True once, after the program was continued from a stop.
  static bool take_continued();
  // Waits up to timeout_ms in the background; true when the terminal is gone.
  bool terminal_gone(int timeout_ms) const;
  // Takes the terminal's new size after a resize signal.
  void follow_resize();
  // This program's process group owns the terminal.
  bool in_foreground() const;
  // Raw mode with signals on, the modes found kept; false (nothing changed)
  // in the background or when keys do not come from a terminal.
  bool take_terminal();
  // The terminal's modes as they were found when it was taken.
  void give_back_terminal();
  bool terminal_raw() const;
  // Places the model's cursor where the terminal says its cursor is; false
  // when no answer came (after one such, the terminal is not asked again).
  bool ask_cursor_position();
  // Reads what the terminal sent within timeout_ms; false when nothing came.
  bool read_terminal(int timeout_ms);
  // Turns the complete key sequences read into keyboard codes.
  void decode_terminal_input(bool at_end);

  // The terminal's bell, for a long tone where nothing sounds: straight to
  // the terminal, the screen model and a plain stream stay as they are.
  void ring_bell();

  // ---- Keyboard sources (keyboard-posix.cpp).
  // Brings keys into the keyboard: those there already, or (wait) at least one.
  void fill_keyboard(bool wait);
  // One byte of the key descriptor into the keyboard; false when none came.
  bool read_key_byte(bool wait);

  console_options options_;
  bool started_ = false;
  bool finished_ = false;
  bool headless_ = true;              // the screen is virtual
  bool keys_from_terminal_ = false;   // keys come from the terminal of key_fd
  bool keys_taken_ = false;           // this program has taken keys from it
  bool cursor_asked_ = false;         // the terminal has been asked where its cursor is
  bool position_unanswered_ = false;  // a question went unanswered: never asked again
  int terminal_columns_ = 0;          // the terminal's width (0: no terminal)
  bool cursor_clipped_ = false;       // the terminal's cursor is not at the model's column
  bool child_mode_echoes_ = false;    // the modes a started program got echo ^C
  bool child_ended_by_break_ = false;
  std::function<void()> resume_redraw_;
  bool model_only_ = false;  // text whose bytes were passed on already: the model follows it
  unsigned size_changes_ = 0;

  screen_model screen_;
  text_decoder child_decoder_;

  // Output buffers.
  std::string terminal_out_;
  std::string stream_out_;

  // Terminal.
  int tty_fd_ = -1;                // the terminal the keys come from (its modes)
  int draw_fd_ = -1;               // the terminal drawn on
  int drawn_attribute_ = -1;       // -1: not known
  std::string terminal_in_;        // bytes read, not yet keys
  bool position_awaited_ = false;  // a cursor position answer may still come

  // Keyboard.
  std::deque<unsigned char> keyboard_;
  bool after_zero_ = false;  // the next code taken is a scan code
  bool input_ended_ = false;
  bool scheduled_ = false;
  key_schedule schedule_;

  host_bios bios_;
  int snapshot_count_ = 0;
};

}  // namespace dos::host
