// The console on Windows. On a console it is the console itself: text through
// WriteConsoleW in the attribute's colours, the cursor and clearing through
// the console's own calls, keys through ReadConsoleInputW. When standard
// output is a file or a pipe, the screen is a virtual 80 x 25 one, and what
// is written goes on to standard output as plain bytes of the OEM code page,
// in order, a started program's output included; keys then come from the
// console when there is one, else from the bytes of standard input.
#include <windows.h>

#include <string>

#include "platform/dos.h"
#include "platform/windows/machine-windows.h"

namespace dos {

namespace {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

struct cell {
  unsigned char ch = ' ';
  std::uint8_t attribute = 7;
};

struct console_state {
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  bool on_console = false;  // the screen is the console
  bool keys_from_console = false;
  bool input_is_pipe = false;
  std::uint8_t normal = 7;
  WORD found_attribute = 7;  // given back at the end
  int shown_attribute = -1;  // what the console draws with now; -1 unknown
  // The virtual screen, and the bytes on their way to standard output.
  cell cells[screen_rows][screen_columns];
  int column = 0;
  int row = 0;
  std::string pending;
  // Keys: the scan code of an extended key still to come, a byte of standard
  // input read ahead, its end.
  int second_code = -1;
  int lookahead = -1;
  bool input_ended = false;
  int snapshots = 0;
};

console_state state;

// ---- The virtual screen, as the BIOS writes to it.

void scroll_up() {
  for (int r = 1; r < screen_rows; ++r) {
    for (int c = 0; c < screen_columns; ++c) state.cells[r - 1][c] = state.cells[r][c];
  }
  for (cell& c : state.cells[screen_rows - 1]) c = {' ', text_attribute};
}

void next_row() {
  if (state.row + 1 < screen_rows) {
    ++state.row;
  } else {
    scroll_up();
  }
}

void put_on_screen(unsigned char code) {
  switch (code) {
    case 7:
      return;
    case 8:
      if (state.column > 0) --state.column;
      return;
    case 10:
      next_row();
      return;
    case 13:
      state.column = 0;
      return;
    default:
      state.cells[state.row][state.column] = {code, text_attribute};
      if (++state.column == screen_columns) {
        state.column = 0;
        next_row();
      }
  }
}

// ---- The real console.

CONSOLE_SCREEN_BUFFER_INFO console_info() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(state.output, &info);
  return info;
}

// The OEM bytes as the console's characters: the control codes the BIOS
// acts on stay codes, every other byte is its glyph.
std::wstring console_text(const char* bytes, std::size_t count) {
  std::wstring out(count, L' ');
  const int n = MultiByteToWideChar(CP_OEMCP, MB_USEGLYPHCHARS, bytes, static_cast<int>(count), out.data(),
                                    static_cast<int>(count));
  if (n != static_cast<int>(count)) return win::wide_of(bytes, count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto code = static_cast<unsigned char>(bytes[i]);
    if (code == 7 || code == 8 || code == 10 || code == 13) out[i] = static_cast<wchar_t>(code);
    if (code == 0) out[i] = L' ';  // a NUL shows as a blank cell
  }
  return out;
}

void write_to_console(const char* bytes, std::size_t count) {
  if (state.shown_attribute != (text_attribute & 0x7F)) {
    // The console has no blink: bit 7 would be a bright background.
    state.shown_attribute = text_attribute & 0x7F;
    SetConsoleTextAttribute(state.output, static_cast<WORD>(state.shown_attribute));
  }
  const std::wstring text = console_text(bytes, count);
  DWORD written = 0;
  WriteConsoleW(state.output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Every write of the console: on the console, or on the virtual screen and on
// to standard output.
void emit(const char* bytes, std::size_t count) {
  win::check_break();
  if (count == 0) return;
  if (state.on_console) {
    write_to_console(bytes, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) put_on_screen(static_cast<unsigned char>(bytes[i]));
  state.pending.append(bytes, count);
  if (state.pending.size() >= 65536) win::flush_output();
}

// While a status is pending the console's text output is muted.
bool muted() {
  return win::pending_status != 0;
}

void write_padded(const char* bytes, std::size_t count, int width) {
  if (muted()) return;
  for (int pad = width - static_cast<int>(count); pad > 0; --pad) emit(" ", 1);
  emit(bytes, count);
}

// Fills count cells from (x, y) with blanks in the attribute.
void blank_cells(int x, int y, int count) {
  if (state.on_console) {
    const COORD from{static_cast<SHORT>(x), static_cast<SHORT>(y)};
    DWORD done = 0;
    FillConsoleOutputCharacterW(state.output, L' ', static_cast<DWORD>(count), from, &done);
    FillConsoleOutputAttribute(state.output, static_cast<WORD>(text_attribute & 0x7F),
                               static_cast<DWORD>(count), from, &done);
    return;
  }
  for (int i = 0; i < count; ++i) state.cells[y][x + i] = {' ', text_attribute};
}

// ---- Keys.

// The IBM code of a console key: its OEM byte, or 0 with the scan code to
// follow for an extended key; -1 for a key that gives neither (Shift alone).
int code_of(const KEY_EVENT_RECORD& key) {
  if (key.bKeyDown == FALSE) return -1;
  if (key.uChar.UnicodeChar != 0) {
    const wchar_t wide[2] = {key.uChar.UnicodeChar, L'\0'};
    bool lossless = true;
    const std::string byte = win::oem_of(wide, lossless);
    return lossless && byte.size() == 1 ? static_cast<unsigned char>(byte[0]) : -1;
  }
  switch (key.wVirtualKeyCode) {
    case VK_ESCAPE:
      return 27;  // Wine's console on a terminal gives Esc with no character
    case VK_F11:
      state.second_code = 133;
      return 0;
    case VK_F12:
      state.second_code = 134;
      return 0;
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
      state.second_code = key.wVirtualScanCode;
      return 0;
    default:
      if (key.wVirtualKeyCode >= VK_F1 && key.wVirtualKeyCode <= VK_F10) {
        state.second_code = key.wVirtualScanCode;
        return 0;
      }
      return -1;
  }
}

// The next console key, waiting for one when wait; -1 when none waits. Without
// wait the key stays in the console's queue.
int console_key(bool wait) {
  for (;;) {
    DWORD count = 0;
    GetNumberOfConsoleInputEvents(state.input, &count);
    if (count == 0) {
      if (!wait) return -1;
      const HANDLE handles[2] = {state.input, win::break_event()};
      WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      win::check_break();
      continue;
    }
    INPUT_RECORD record{};
    DWORD got = 0;
    if (PeekConsoleInputW(state.input, &record, 1, &got) == FALSE || got == 0) continue;
    const int second = state.second_code;
    const int code = record.EventType == KEY_EVENT ? code_of(record.Event.KeyEvent) : -1;
    if (code >= 0 && !wait) {
      state.second_code = second;  // only looked at
      return code;
    }
    ReadConsoleInputW(state.input, &record, 1, &got);
    if (code >= 0) return code;
  }
}

// A byte of standard input read ahead; false at its end, or, without wait,
// when a pipe holds nothing yet.
bool input_byte_waiting(bool wait) {
  if (state.lookahead >= 0) return true;
  if (state.input_ended) return false;
  if (!wait && state.input_is_pipe) {
    DWORD waiting = 0;
    if (PeekNamedPipe(state.input, nullptr, 0, nullptr, &waiting, nullptr) == FALSE) {
      state.input_ended = true;
      return false;
    }
    if (waiting == 0) return false;
  }
  unsigned char byte = 0;
  DWORD got = 0;
  if (ReadFile(state.input, &byte, 1, &got, nullptr) == FALSE || got == 0) {
    state.input_ended = true;
    return false;
  }
  state.lookahead = byte;
  return true;
}

int take_input_byte() {
  const int byte = state.lookahead;
  state.lookahead = -1;
  return byte;
}

bool any_key_waiting() {
  if (state.second_code >= 0) return true;
  if (win::schedule_active()) return win::schedule_key_waiting();
  if (state.keys_from_console) return console_key(false) >= 0;
  return input_byte_waiting(false);
}

// The next code of the keyboard; the end of the keys ends the program as
// Ctrl-Break does.
unsigned char next_key_byte() {
  if (state.second_code >= 0) {
    const int code = state.second_code;
    state.second_code = -1;
    return static_cast<unsigned char>(code);
  }
  if (win::schedule_active()) return win::schedule_next_key();
  if (state.keys_from_console) return static_cast<unsigned char>(console_key(true));
  if (!input_byte_waiting(true)) win::end_by_break();
  const int byte = take_input_byte();
  if (byte == 0) {
    // A 0 byte and the next are one extended key.
    state.second_code = input_byte_waiting(true) ? take_input_byte() : 0;
    return 0;
  }
  return static_cast<unsigned char>(byte == 10 ? 13 : byte);
}

unsigned char next_code() {
  const bool first = state.second_code < 0;
  const unsigned char code = next_key_byte();
  // A Ctrl-C that arrives as a key (from a schedule, from standard input)
  // is Ctrl-Break, as the console's own is; a scan code of 3 is no key.
  if (first && code == 3) win::end_by_break();
  return code;
}

// ---- The snapshot of the test interface.

std::string utf8_of(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace

namespace win {

void start_console() {
  state.output = GetStdHandle(STD_OUTPUT_HANDLE);
  state.input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  state.on_console = GetConsoleMode(state.output, &mode) != FALSE;
  state.keys_from_console = GetConsoleMode(state.input, &mode) != FALSE;
  state.input_is_pipe = GetFileType(state.input) == FILE_TYPE_PIPE;
  if (state.on_console) {
    state.found_attribute = console_info().wAttributes;
    state.normal = static_cast<std::uint8_t>(state.found_attribute & 0x7F);
    state.shown_attribute = state.found_attribute & 0x7F;
  }
  text_attribute = state.normal;
}

void flush_output() {
  std::size_t at = 0;
  while (at < state.pending.size()) {
    DWORD written = 0;
    const auto left = static_cast<DWORD>(state.pending.size() - at);
    if (WriteFile(state.output, state.pending.data() + at, left, &written, nullptr) == FALSE ||
        written == 0) {
      break;  // nobody takes standard output any more: what is left is dropped
    }
    at += written;
  }
  state.pending.clear();
}

void restore_console() {
  if (state.on_console) SetConsoleTextAttribute(state.output, state.found_attribute);
}

void pass_child_output(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) put_on_screen(static_cast<unsigned char>(bytes[i]));
  state.pending.append(bytes, count);
  flush_output();
}

bool screen_is_console() {
  return state.on_console;
}

void console_to_child() {
  flush_output();
  if (state.on_console) SetConsoleTextAttribute(state.output, state.found_attribute);
  state.shown_attribute = -1;
}

void console_from_child() {
  state.shown_attribute = -1;
}

void write_snapshot() {
  if (settings.screen_file.empty()) return;
  int columns = screen_columns;
  int rows = screen_rows;
  int x = state.column;
  int y = state.row;
  SMALL_RECT window{};
  if (state.on_console) {
    const CONSOLE_SCREEN_BUFFER_INFO info = console_info();
    window = info.srWindow;
    columns = window.Right - window.Left + 1;
    rows = window.Bottom - window.Top + 1;
    x = info.dwCursorPosition.X - window.Left;
    y = info.dwCursorPosition.Y - window.Top;
  }
  static const char hex[] = "0123456789abcdef";
  std::string text = "screen " + std::to_string(++state.snapshots) + " " + std::to_string(x + 1) + " " +
                     std::to_string(y + 1) + "\n";
  std::string attributes = "attributes\n";
  for (int r = 0; r < rows; ++r) {
    std::wstring line;
    for (int c = 0; c < columns; ++c) {
      wchar_t ch = L' ';
      std::uint8_t attribute = 7;
      if (state.on_console) {
        const COORD at{static_cast<SHORT>(window.Left + c), static_cast<SHORT>(window.Top + r)};
        DWORD got = 0;
        WORD read_attribute = 0;
        ReadConsoleOutputCharacterW(state.output, &ch, 1, at, &got);
        ReadConsoleOutputAttribute(state.output, &read_attribute, 1, at, &got);
        attribute = static_cast<std::uint8_t>(read_attribute);
      } else {
        const cell& here = state.cells[r][c];
        const char byte = static_cast<char>(here.ch);
        if (here.ch != 0) MultiByteToWideChar(CP_OEMCP, MB_USEGLYPHCHARS, &byte, 1, &ch, 1);
        attribute = here.attribute;
      }
      line += ch;
      attributes += hex[attribute >> 4];
      attributes += hex[attribute & 15];
    }
    while (!line.empty() && line.back() == L' ') line.pop_back();
    text += utf8_of(line) + "\n";
    attributes += "\n";
  }
  append_line(settings.screen_file, text + attributes);
}

}  // namespace win

// ---- Output.

void write_text(const bounded_string& text, int width) {
  write_padded(text.data(), text.size(), width);
}

void write_text(const char* text, int width) {
  const bounded_string copy(text);
  write_padded(copy.data(), copy.size(), width);
}

void write_number(long_number value, int width) {
  const bounded_string digits = number_to_text(value, width);
  write_padded(digits.data(), digits.size(), 0);
}

void write_char(char c, int width) {
  write_padded(&c, 1, width);
}

void new_line() {
  write_padded("\r\n", 2, 0);
}

// The screen and standard output are one place here, as on a DOS box whose
// output is not redirected: the console, or the stream that a redirection
// names (with the virtual screen beside it).
void use_standard_output() {}

std::size_t text_columns(const bounded_string& text) {
  return text.size();
}

bool console_redirected_from_terminal() {
  return !state.on_console && state.keys_from_console;
}

void write_dos_text(const char* text) {
  // Up to the "$" alone, as DOS writes it: a NUL before it is written too.
  std::size_t n = 0;
  while (text[n] != '$') ++n;
  emit(text, n);
}

// ---- Keyboard.

bool key_pressed() {
  win::check_break();
  win::flush_output();
  return any_key_waiting();
}

unsigned char read_key() {
  win::check_break();
  win::flush_output();
  win::write_snapshot();
  return next_code();
}

bounded_string read_line() {
  bounded_string line;
  win::check_break();
  if (muted()) return line;
  win::flush_output();
  win::write_snapshot();
  constexpr std::size_t longest = 126;
  for (;;) {
    const unsigned char code = next_code();
    if (code == 0) {
      next_code();  // an extended key: ignored whole
      continue;
    }
    if (code == 13) break;
    if (code == 8 || code == 127) {
      if (!line.empty()) {
        line.truncate(line.size() - 1);
        emit("\b \b", 3);
      }
      continue;
    }
    if (code == 27) {
      for (; !line.empty(); line.truncate(line.size() - 1)) emit("\b \b", 3);
      continue;
    }
    if (code < 32 || line.size() >= longest) continue;
    const char c = static_cast<char>(code);
    line.append(c);
    emit(&c, 1);
  }
  emit("\r\n", 2);
  return line;
}

// ---- Colours, cursor and screen.

void set_text_color(int colour) {
  text_attribute =
      static_cast<std::uint8_t>((text_attribute & 0x70) | (colour & 15) | (colour >= 16 ? 0x80 : 0));
}

void set_text_background(int colour) {
  text_attribute = static_cast<std::uint8_t>((text_attribute & 0x8F) | ((colour & 7) << 4));
}

void set_high_intensity() {
  text_attribute = static_cast<std::uint8_t>(text_attribute | 8);
}

void restore_normal_attribute() {
  text_attribute = state.normal;
}

int cursor_x() {
  if (!state.on_console) return state.column + 1;
  const CONSOLE_SCREEN_BUFFER_INFO info = console_info();
  return info.dwCursorPosition.X - info.srWindow.Left + 1;
}

int cursor_y() {
  if (!state.on_console) return state.row + 1;
  const CONSOLE_SCREEN_BUFFER_INFO info = console_info();
  return info.dwCursorPosition.Y - info.srWindow.Top + 1;
}

void goto_xy(int x, int y) {
  if (!state.on_console) {
    if (x < 1 || x > screen_columns || y < 1 || y > screen_rows) return;
    state.column = x - 1;
    state.row = y - 1;
    return;
  }
  const CONSOLE_SCREEN_BUFFER_INFO info = console_info();
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (x < 1 || x > width || y < 1 || y > height) return;
  SetConsoleCursorPosition(state.output, COORD{static_cast<SHORT>(info.srWindow.Left + x - 1),
                                               static_cast<SHORT>(info.srWindow.Top + y - 1)});
}

void clear_screen() {
  win::check_break();
  if (!state.on_console) {
    for (int r = 0; r < screen_rows; ++r) blank_cells(0, r, screen_columns);
    state.column = 0;
    state.row = 0;
    return;
  }
  const CONSOLE_SCREEN_BUFFER_INFO info = console_info();
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  for (int r = info.srWindow.Top; r <= info.srWindow.Bottom; ++r) blank_cells(info.srWindow.Left, r, width);
  SetConsoleCursorPosition(state.output, COORD{info.srWindow.Left, info.srWindow.Top});
}

void clear_to_end_of_line() {
  win::check_break();
  if (!state.on_console) {
    blank_cells(state.column, state.row, screen_columns - state.column);
    return;
  }
  const CONSOLE_SCREEN_BUFFER_INFO info = console_info();
  blank_cells(info.dwCursorPosition.X, info.dwCursorPosition.Y,
              info.srWindow.Right - info.dwCursorPosition.X + 1);
}

void set_text_mode(int mode) {
  (void)mode;  // the console keeps its size: every mode is the text screen
  text_attribute = state.normal;
  clear_screen();
}

}  // namespace dos
