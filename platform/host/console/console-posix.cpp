// The console as the programs see it: starting and ending it, the way text
// reaches the screen (model, terminal, headless stream) and DOS standard
// output, and the free console functions of dos.h.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/dos.h"
#include "platform/host/console/console.h"
#include "platform/host/console/logs.h"
#include "platform/host/machine.h"
#include "platform/host/signals.h"
#include "platform/host/system_calls.h"

namespace dos {

std::uint8_t text_attribute = host::normal_attribute;

}  // namespace dos

namespace dos::host {

namespace {

// Flushed on its own once this much is buffered.
constexpr std::size_t buffer_limit = 8192;
// Kept for the buffer from the start (the size it grows to anyway: a flush
// comes once the limit is passed), so that showing text seldom asks for
// memory, which may have run out by then.
constexpr std::size_t buffer_room = 2 * buffer_limit;

// Moves left by at most this many columns are drawn as backspaces.
constexpr int short_step = 4;

// Whether the 8 bytes at bytes are all printable ASCII (32 to 126), asked
// of them as one word: a byte below 32 borrows into its top bit when 32 is
// taken from each, and one above 126 has its top bit set, or gets it when 1
// is added to each.
bool eight_printable(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t tops = 0x8080808080808080ULL;
  const std::uint64_t below = (word - 32 * ones) & ~word & tops;
  const std::uint64_t above = ((word + ones) | word) & tops;
  return (below | above) == 0;
}

// The whole file into text; false when it cannot be read.
// Plain reads rather than a file stream: the streams would bring the C++
// runtime's locale machinery into every program's start.
bool read_whole_file(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(fd);
      return got == 0;
    }
    text.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace

host_console::~host_console() {
  bios_.close();
  if (!finished_) give_back_terminal();
  close_terminal();
}

bool host_console::start(const console_options& options, std::string& error) {
  options_ = options;
  started_ = true;
  bios_.start(options_, {[this]() { flush(); }, [this]() { ring_bell(); }});
  text_attribute = normal_attribute;
  screen_ = screen_model(80, 25, normal_attribute);
  if (!options_.keys_file.empty()) {
    std::string text;
    if (!read_whole_file(options_.keys_file, text)) {
      error = "DOSHOST_KEYS: impossibile leggere " + options_.keys_file;
      return false;
    }
    std::vector<schedule_line> lines;
    if (!parse_key_schedule(text, lines, error)) return false;
    schedule_.assign(std::move(lines));
    scheduled_ = true;
  }
  if (!options_.speaker_file.empty()) {
    if (!bios_.open_speaker_log(options_.speaker_file, error)) return false;
  }
  if (!options_.screen_file.empty()) {
    const int fd = open_checked_log("DOSHOST_SCREEN", options_.screen_file, error);
    if (fd < 0) return false;
    ::close(fd);
  }
  // The terminal is only looked at here: its modes change once keys are
  // needed, and its cursor is asked for only then and after a started
  // program.
  headless_ = true;
  keys_from_terminal_ = false;
  if (!options_.headless.value_or(false)) open_terminal();
  (headless_ ? stream_out_ : terminal_out_).reserve(buffer_room);
  return true;
}

bool host_console::headless() const {
  return headless_;
}

void host_console::write_out() {
  if (!headless_) follow_resize();
  std::string& out = headless_ ? stream_out_ : terminal_out_;
  // A gone terminal or closed stream drops what could not be shown.
  (void)write_all(headless_ ? options_.stream_fd : draw_fd_, out.data(), out.size());
  out.clear();
}

void host_console::finish() {
  if (finished_ || !started_) return;
  finish_child_text();
  write_snapshot();
  if (!headless_ && drawn_attribute_ != normal_attribute && !options_.no_color) {
    draw("\x1b[0m");
    drawn_attribute_ = normal_attribute;
  }
  bios_.finish();
  flush();
  give_back_terminal();
  finished_ = true;
}

void host_console::ring_bell() {
  if (headless_) return;
  draw("\a");
  flush();
}

void host_console::prepare_for_child() {
  if (!headless_ && !options_.no_color && drawn_attribute_ != normal_attribute) {
    draw("\x1b[0m");
  }
  drawn_attribute_ = -1;
  flush();
  give_back_terminal();
  child_mode_echoes_ = !headless_ && terminal_echoes_controls();
}

void host_console::after_child() {
  finish_child_text();
  if (headless_) return;
  follow_resize();
  // The program drew on the terminal; its cursor is known only there. Asking
  // needs raw mode, so only a program that takes keys asks.
  if (keys_taken_ && take_terminal()) {
    cursor_asked_ = true;
    // Keys typed while the program ran were echoed by the terminal in its
    // normal mode (Esc as ^[): they are keys for this program, so their echo
    // is taken off again where it is all that moved the cursor.
    const std::size_t from = terminal_in_.size();
    while (read_terminal(0)) {
    }
    const int echoed = echoed_columns(from);
    const int start_column = screen_.column();
    const int start_row = screen_.row();
    if (ask_cursor_position() && echoed > 0 && screen_.row() == start_row &&
        screen_.column() == start_column + echoed) {
      screen_.move_to(start_column + 1, start_row + 1);
      draw("\x1b[" + std::to_string(echoed) + "D\x1b[K");
    }
  }
}

void host_console::child_output(const char* bytes, std::size_t count) {
  try {
    // The program's bytes are its own data (a Latin-1 file, a binary): they
    // reach the stream unchanged, and only the model follows them as text.
    if (headless_) stream_out_.append(bytes, count);
    model_only_ = true;
    // A started program writes through a terminal in its normal mode, where a
    // line feed also returns to column 1; the model does the same for it.
    child_decoder_.feed(bytes, count, [this](const text_decoder::text_unit& unit) {
      if (unit.ch == 10) screen_.carriage_return();
      put_unit(unit);
    });
  } catch (const std::bad_alloc&) {
    // Beyond the room kept for the buffer: what it holds is shown, the rest of this block is lost.
  }
  model_only_ = false;
  if (stream_out_.size() >= buffer_limit || terminal_out_.size() >= buffer_limit) flush();
}

void host_console::finish_child_text() {
  // Its bytes are in the stream already.
  model_only_ = true;
  child_decoder_.finish([this](const text_decoder::text_unit& unit) { put_unit(unit); });
  model_only_ = false;
}

void host_console::break_message() {
  keyboard_.clear();
  terminal_in_.clear();
  after_zero_ = false;
  if (terminal_raw()) ::tcflush(tty_fd_, TCIFLUSH);
  const bool echoed = child_ended_by_break_ ? child_mode_echoes_ : terminal_echoes_controls();
  if (!headless_ && echoed) {
    // In its normal mode the terminal has shown the ^C itself.
    screen_.put(U'^', text_attribute);
    screen_.put(U'C', text_attribute);
    show("\r\n", 2);
    return;
  }
  show("^C\r\n", 4);
}

void host_console::end_shown_line() {
  if (headless_ || screen_.column() == 0) return;
  show("\r\n", 2);
}

std::vector<screen_cell> host_console::cells_before_cursor() const {
  std::vector<screen_cell> cells;
  cells.reserve(static_cast<std::size_t>(screen_.column()));
  for (int c = 0; c < screen_.column(); ++c) cells.push_back(screen_.at(c, screen_.row()));
  return cells;
}

void host_console::on_resume(std::function<void()> redraw) {
  resume_redraw_ = std::move(redraw);
}

void host_console::forget_resume() {
  (void)take_continued();
}

void host_console::redraw_line(const std::vector<screen_cell>& prompt, const char* text, std::size_t count) {
  if (headless_) return;
  // Where the shell left the cursor: a line of its own unless at column 1.
  if (!ask_cursor_position() || screen_.column() > 0) show("\r\n", 2);
  const std::uint8_t attribute = text_attribute;
  for (const screen_cell& cell : prompt) {
    text_attribute = cell.attribute;
    put_glyph_unit(cell.ch, nullptr, 0);
  }
  text_attribute = attribute;
  show(text, count);
  flush();
}

// ---- Output.

void host_console::show(const char* bytes, std::size_t count) try {
  if (!headless_) follow_resize();
  text_decoder decoder;
  auto sink = [this](const text_decoder::text_unit& unit) { put_unit(unit); };
  if (!headless_) {
    decoder.feed(bytes, count, sink);
  } else {
    // Printable ASCII, most of any text, goes to the screen and the stream
    // a run at a time, and a line end at once; the rest is decoded. Either
    // ends a sequence cut short, which is no UTF-8.
    auto printable = [](char c) { return c >= 32 && c < 127; };
    auto line_end = [](char c) { return c == '\r' || c == '\n'; };
    std::size_t at = 0;
    while (at < count) {
      std::size_t end = at + 1;
      if (printable(bytes[at])) {
        while (end + 8 <= count && eight_printable(bytes + end)) end += 8;
        while (end < count && printable(bytes[end])) ++end;
        decoder.finish(sink);
        screen_.put_ascii(bytes + at, end - at, text_attribute);
        stream_out_.append(bytes + at, end - at);
      } else if (line_end(bytes[at])) {
        decoder.finish(sink);
        put_unit(text_decoder::text_unit{static_cast<char32_t>(bytes[at]), bytes + at, 1});
      } else {
        while (end < count && !printable(bytes[end]) && !line_end(bytes[end])) ++end;
        decoder.feed(bytes + at, end - at, sink);
      }
      at = end;
    }
  }
  decoder.finish(sink);
  if (stream_out_.size() >= buffer_limit || terminal_out_.size() >= buffer_limit) flush();
} catch (const std::bad_alloc&) {
  // Beyond the room kept for the buffer: what it holds is shown, the rest of this text is lost.
  flush();
}

void host_console::pass_control(char c) {
  if (headless_) {
    if (!model_only_) stream_out_ += c;
  } else {
    const char text[] = {c, '\0'};
    draw(text);
  }
}

void host_console::put_unit(const text_decoder::text_unit& unit) {
  const std::uint8_t attribute = text_attribute;
  switch (unit.ch) {
    case 7:
      pass_control('\a');
      return;
    case 8:
      screen_.backspace();
      if (!headless_ && cursor_clipped_) {
        sync_clipped_cursor();
        return;
      }
      pass_control('\b');
      return;
    case 10:
      screen_.line_feed(attribute);
      if (headless_) {
        if (!model_only_) stream_out_ += '\n';
      } else {
        // The blank row a scroll brings in takes the current colours.
        draw_attribute(attribute);
        draw("\n");
        // A terminal that turns LF into CR LF loses the column: put it back.
        if (screen_.column() > 0 && !options_.dumb_terminal) {
          draw("\x1b[" + std::to_string(screen_.column() + 1) + "G");
          cursor_clipped_ = false;
          note_clipped_cursor();
        } else {
          sync_clipped_cursor();
        }
      }
      return;
    case 13:
      screen_.carriage_return();
      cursor_clipped_ = false;
      pass_control('\r');
      return;
    default:
      put_glyph_unit(unit.ch, unit.bytes, unit.byte_count);
      return;
  }
}

void host_console::put_glyph_unit(char32_t ch, const char* bytes, std::size_t count) {
  const std::uint8_t attribute = text_attribute;
  // Past the terminal's edge a character stays in the model only: the
  // terminal never wraps a row of the screen by itself.
  const int column = screen_.column();
  const bool shown_here = headless_ || column < visible_width();
  if (!headless_ && shown_here) sync_clipped_cursor();
  bool wrapped = screen_.put(ch, attribute);
  if (headless_) {
    if (model_only_) return;
    if (count > 0) {
      stream_out_.append(bytes, count);
    } else if (ch < 128) {
      stream_out_ += static_cast<char>(ch);
    } else {
      append_utf8(stream_out_, ch);
    }
    return;
  }
  draw_attribute(attribute);
  if (shown_here) {
    char32_t shown = picture_glyph(ch);
    append_utf8(terminal_out_, shown == 0 ? U' ' : shown);
  }
  // The terminal would wrap only at the next character; the BIOS has moved
  // on already, and a CR or BS now must act on the new row.
  if (wrapped) {
    draw("\r\n");
    cursor_clipped_ = false;
    return;
  }
  note_clipped_cursor();
}

void host_console::write_text(const char* bytes, std::size_t count) {
  show(bytes, count);
}

void host_console::write_byte(char byte) {
  auto code = static_cast<unsigned char>(byte);
  if (code < 128) {
    write_text(&byte, 1);
    return;
  }
  if (!headless_) follow_resize();
  try {
    put_glyph_unit(cp437_to_unicode(code), nullptr, 0);
  } catch (const std::bad_alloc&) {
    flush();  // as in show
  }
}

void host_console::erase_before_cursor() {
  if (!headless_) follow_resize();
  if (screen_.column() > 0) {
    show("\b \b", 3);
    return;
  }
  // After a wrap: the last cell of the row above, reached by a relative move
  // so that the terminal follows whatever row the model thinks it is on.
  if (screen_.row() == 0) return;
  screen_.move_to(screen_.width(), screen_.row());
  if (!headless_ && !options_.dumb_terminal) {
    draw("\x1b[A\x1b[" + std::to_string(screen_.width()) + "G");
    note_clipped_cursor();
  }
  clear_to_end_of_line();
}

bool host_console::move_cursor(int x, int y) {
  if (!headless_) follow_resize();
  const int from_column = screen_.column();
  const int from_row = screen_.row();
  if (!screen_.move_to(x, y)) return false;
  if (headless_) return true;
  // A short step left on the same row is a few backspaces: shorter, and a
  // dumb terminal follows it too.
  const int left = from_column - screen_.column();
  if (!cursor_clipped_ && screen_.row() == from_row && left >= 0 && left <= short_step) {
    for (int i = 0; i < left; ++i) draw("\b");
    return true;
  }
  if (options_.dumb_terminal) {
    // No cursor moves: only a column left behind by a clip is put right.
    if (cursor_clipped_ && screen_.row() == from_row) sync_clipped_cursor();
    return true;
  }
  draw_cursor_position();
  cursor_clipped_ = false;
  note_clipped_cursor();
  return true;
}

void host_console::clear_screen() {
  if (!headless_) follow_resize();
  if (!headless_ && options_.dumb_terminal) {
    // A terminal that cannot be cleared: at least what follows, and the
    // shell's prompt at the end, start on a line of their own.
    bool text_on_row = screen_.column() > 0;
    for (int c = 0; c < screen_.width() && !text_on_row; ++c) {
      const char32_t ch = screen_.at(c, screen_.row()).ch;
      text_on_row = ch != U' ' && ch != 0;
    }
    if (text_on_row) draw("\r\n");
  }
  screen_.clear(text_attribute);
  cursor_clipped_ = false;
  if (!headless_ && !options_.dumb_terminal) {
    draw_attribute(text_attribute);
    draw("\x1b[2J\x1b[H");
  }
}

void host_console::clear_to_end_of_line() {
  screen_.clear_to_end_of_line(text_attribute);
  // Past the terminal's edge there is nothing shown to clear.
  if (!headless_ && !options_.dumb_terminal && screen_.column() < visible_width()) {
    sync_clipped_cursor();
    draw_attribute(text_attribute);
    draw("\x1b[K");
  }
}

void host_console::set_text_mode(int) {
  // Every mode is the 80-column colour text mode of the host screen; the
  // terminal keeps its size and gets its own colours back.
  text_attribute = normal_attribute;
  clear_screen();
}

}  // namespace dos::host

// ---- The free console functions.

namespace dos {

namespace {

// The console of the current machine.
host::host_console& console() {
  return host::machine().console;
}

// Output and line input do nothing while a status waits for io_result.
bool output_blocked() {
  return host::machine().pending_status != 0;
}

// Text right-aligned in width columns (columns: what the text shows as).
void write_padded(const char* bytes, std::size_t count, std::size_t columns, int width) {
  host::check_break();
  if (output_blocked()) return;
  for (std::size_t pad = columns; width > 0 && pad < static_cast<std::size_t>(width); ++pad) {
    console().write_text(" ", 1);
  }
  console().write_text(bytes, count);
}

}  // namespace

void write_text(const bounded_string& text, int width) {
  write_padded(text.data(), text.size(), width > 0 ? text_columns(text) : 0, width);
}

void write_text(const char* text, int width) {
  std::size_t count = text != nullptr ? std::strlen(text) : 0;
  write_padded(text, count, width > 0 ? host::shown_characters(text, count) : 0, width);
}

void write_number(long_number value, int width) {
  bounded_string digits = number_to_text(value);
  write_padded(digits.data(), digits.size(), digits.size(), width);
}

void write_char(char c, int width) {
  host::check_break();
  if (output_blocked()) return;
  for (int pad = 1; pad < width; ++pad) console().write_text(" ", 1);
  console().write_byte(c);
}

void new_line() {
  host::check_break();
  if (output_blocked()) return;
  console().write_text("\r\n", 2);
}

bool console_redirected_from_terminal() {
  return console().redirected_from_terminal();
}

void use_standard_output() {
  // On the host, DOS standard output and the console share one screen.
}

std::size_t text_columns(const bounded_string& text) {
  return host::shown_characters(text.data(), text.size());
}

void write_dos_text(const char* text) {
  host::check_break();
  // As DOS function 09h: only the "$" ends the text; a NUL is written too.
  std::size_t count = 0;
  while (text[count] != '$') ++count;
  console().write_standard_output(text, count);
}

void set_text_color(int colour) {
  if (colour < 16) {
    text_attribute = static_cast<std::uint8_t>((text_attribute & 0x70) | (colour & 0x0F));
  } else {
    text_attribute = static_cast<std::uint8_t>((text_attribute & 0x70) | (colour & 0x0F) | 0x80);
  }
}

void set_text_background(int colour) {
  text_attribute = static_cast<std::uint8_t>((text_attribute & 0x8F) | ((colour & 0x07) << 4));
}

void set_high_intensity() {
  text_attribute = static_cast<std::uint8_t>(text_attribute | 0x08);
}

void restore_normal_attribute() {
  text_attribute = host::normal_attribute;
}

int cursor_x() {
  return console().screen().column() + 1;
}

int cursor_y() {
  return console().screen().row() + 1;
}

void goto_xy(int x, int y) {
  console().move_cursor(x, y);
}

void clear_screen() {
  host::check_break();
  console().clear_screen();
}

void clear_to_end_of_line() {
  host::check_break();
  console().clear_to_end_of_line();
}

void set_text_mode(int mode) {
  console().set_text_mode(mode);
}

}  // namespace dos
