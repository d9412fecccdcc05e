// The PC console on DOS: text through the BIOS video service (or DOS
// standard output for a program without console unit), the keyboard through
// the BIOS keyboard service, colours, cursor, speaker, clock and random numbers.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/msdos/machine-dos.h"

namespace dos {

namespace backend {

std::uint8_t normal_attribute = 7;

}  // namespace backend

using backend::call_keyboard;
using backend::call_video;
using backend::registers;

namespace {

bool to_standard_output = false;
unsigned char pending_scan_code = 0;  // second half of an extended key

// Screen size from the BIOS data area.
int screen_columns() {
  const std::uint16_t columns = backend::far_word(0x40, 0x4A);
  return columns == 0 ? 80 : columns;
}
int screen_rows() {
  const std::uint8_t last = backend::far_byte(0x40, 0x84);
  return last == 0 ? 25 : last + 1;
}

struct cursor {
  int x;  // from 0
  int y;
};

cursor get_cursor() {
  registers r;
  r.ax = 0x0300;
  call_video(r);
  return {r.dx & 0xFF, r.dx >> 8};
}

void set_cursor(cursor c) {
  registers r;
  r.ax = 0x0200;
  r.dx = static_cast<std::uint16_t>((c.y << 8) | c.x);
  call_video(r);
}

// Scrolls the whole screen up by rows (0: blanks all of it); the new rows
// blank in text_attribute.
void scroll_screen(std::uint8_t rows) {
  registers r;
  r.ax = static_cast<std::uint16_t>(0x0600 | rows);
  r.bx = static_cast<std::uint16_t>(text_attribute << 8);
  r.cx = 0;
  r.dx = static_cast<std::uint16_t>(((screen_rows() - 1) << 8) | (screen_columns() - 1));
  call_video(r);
}

// count copies of c in attribute at the cursor (the cursor stays).
void put_cells(char c, std::uint8_t attribute, int count) {
  registers r;
  r.ax = static_cast<std::uint16_t>(0x0900 | static_cast<unsigned char>(c));
  r.bx = attribute;
  r.cx = static_cast<std::uint16_t>(count);
  call_video(r);
}

void beep() {
  registers r;
  r.ax = 0x0E07;
  call_video(r);
}

// Writes bytes to the screen as the BIOS teletype does, in text_attribute.
void screen_write(const char* bytes, std::size_t count) {
  cursor c = get_cursor();
  const int columns = screen_columns();
  const int rows = screen_rows();
  for (std::size_t i = 0; i < count; ++i) {
    const char ch = bytes[i];
    switch (ch) {
      case 7:
        beep();
        continue;
      case 8:
        if (c.x > 0) --c.x;
        continue;
      case 13:
        c.x = 0;
        continue;
      case 10:
        if (++c.y >= rows) {
          c.y = rows - 1;
          scroll_screen(1);
        }
        continue;
      default:
        break;
    }
    set_cursor(c);
    put_cells(ch, text_attribute, 1);
    if (++c.x >= columns) {
      c.x = 0;
      if (++c.y >= rows) {
        c.y = rows - 1;
        scroll_screen(1);
      }
    }
  }
  set_cursor(c);
}

// DOS 40h to handle 1; DOS itself notices Ctrl-C there.
void standard_write(const char* bytes, std::size_t count) {
  registers r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<std::uint16_t>(count);
  r.dx = backend::offset_of(bytes);
  backend::call_dos(r);
}

void raw_write(const char* bytes, std::size_t count) {
  if (to_standard_output) {
    standard_write(bytes, count);
  } else {
    screen_write(bytes, count);
  }
}

void emit(const char* bytes, std::size_t count) {
  backend::check_break();
  if (count != 0) raw_write(bytes, count);
}

// Empties the BIOS keyboard buffer.
void drain_keyboard() {
  for (;;) {
    registers r;
    r.ax = 0x0100;
    if (call_keyboard(r)) return;
    r.ax = 0x0000;
    call_keyboard(r);
  }
}

void write_padded(const char* bytes, std::size_t count, int width) {
  if (backend::pending_status != 0) return;
  static const char blanks[] = "                ";
  for (int pad = width - static_cast<int>(count); pad > 0;) {
    const int n = pad < 16 ? pad : 16;
    emit(blanks, static_cast<std::size_t>(n));
    pad -= n;
  }
  emit(bytes, count);
}

}  // namespace

namespace backend {

void end_by_break() {
  // DOS shows "^C" and a line end itself where it noticed Ctrl-C on its
  // own output.
  const bool shown = dos_break_flag == 2 && to_standard_output;
  dos_break_flag = 0;
  drain_keyboard();
  pending_status = 0;
  if (!shown) raw_write("^C\r\n", 4);
  exit_program(255);
}

void start_console() {
  registers r;
  r.ax = 0x0800;
  call_video(r);
  normal_attribute = static_cast<std::uint8_t>((r.ax >> 8) & 0x7F);
  text_attribute = normal_attribute;
}

}  // namespace backend

void write_text(const bounded_string& text, int width) {
  write_padded(text.data(), text.size(), width);
}

void write_text(const char* text, int width) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  write_padded(text, n, width);
}

void write_number(long_number value, int width) {
  write_text(number_to_text(value, width));
}

void write_char(char c, int width) {
  write_padded(&c, 1, width);
}

void new_line() {
  write_padded("\r\n", 2, 0);
}

void use_standard_output() {
  to_standard_output = true;
}

std::size_t text_columns(const bounded_string& text) {
  return text.size();
}

namespace {

// DOS standard output is the console device (IOCTL 4400h: a device that is
// the console's output), asked once.
bool standard_output_is_console() {
  static int known = -1;
  if (known < 0) {
    registers r;
    r.ax = 0x4400;
    r.bx = 1;
    known = !backend::call_dos(r) && (r.dx & 0x82) == 0x82 ? 1 : 0;
  }
  return known == 1;
}

}  // namespace

// Through DOS (09h) when standard output is redirected; on the console it
// is drawn as the console output is, in text_attribute, as the host draws
// it (DOS's own teletype would keep the colours the cells had).
void write_dos_text(const char* text) {
  backend::check_break();
  if (!to_standard_output && standard_output_is_console()) {
    std::size_t n = 0;
    while (text[n] != '$') ++n;
    screen_write(text, n);
    return;
  }
  registers r;
  r.ax = 0x0900;
  r.dx = backend::offset_of(text);
  backend::call_dos(r);
}

bool console_redirected_from_terminal() {
  return false;
}

bool key_pressed() {
  backend::check_break();
  if (pending_scan_code != 0) return true;
#if defined(DOSSUITE_TEST_HOOKS)
  bool handled = false;
  const bool waiting = backend::hooks_key_pressed(handled);
  if (handled) return waiting;
#endif
  registers r;
  r.ax = 0x0100;
  return !call_keyboard(r);
}

namespace {

// One key from the BIOS (or, in test builds, the schedule).
unsigned char take_key() {
  backend::check_break();
  if (pending_scan_code != 0) {
    const unsigned char scan = pending_scan_code;
    pending_scan_code = 0;
    return scan;
  }
  unsigned char key = 0;
  unsigned char scan = 0;
#if defined(DOSSUITE_TEST_HOOKS)
  bool handled = false;
  key = backend::hooks_read_key(handled);
  if (!handled) {
#endif
    registers r;
    r.ax = 0x0000;
    call_keyboard(r);
    key = static_cast<unsigned char>(r.ax & 0xFF);
    scan = static_cast<unsigned char>(r.ax >> 8);
    // Ctrl-Break leaves a zero word in the buffer.
    if (r.ax == 0) backend::check_break();
    if (key == 0xE0 && scan != 0) key = 0;
#if defined(DOSSUITE_TEST_HOOKS)
  } else if (key == 0) {
    scan = backend::hooks_read_key(handled);
  }
#endif
  if (key == 3) backend::end_by_break();
  if (key == 0) pending_scan_code = scan == 0 ? 0xFF : scan;
  return key;
}

}  // namespace

unsigned char read_key() {
#if defined(DOSSUITE_TEST_HOOKS)
  backend::hooks_snapshot();
#endif
  return take_key();
}

bounded_string read_line() {
  bounded_string line;
  if (backend::pending_status != 0) return line;
#if defined(DOSSUITE_TEST_HOOKS)
  backend::hooks_snapshot();
#endif
  for (;;) {
    const unsigned char key = take_key();
    if (key == 0) {
      take_key();  // an extended key: ignored
    } else if (key == 13) {
      new_line();
      return line;
    } else if (key == 8) {
      if (!line.empty()) {
        line.truncate(line.size() - 1);
        write_text("\b \b");
      }
    } else if (key == 27) {
      while (!line.empty()) {
        line.truncate(line.size() - 1);
        write_text("\b \b");
      }
    } else if (key >= 32 && line.size() < 126) {
      line.append(static_cast<char>(key));
      write_char(static_cast<char>(key));
    }
  }
}

void set_text_color(int colour) {
  if (colour < 16) {
    text_attribute = static_cast<std::uint8_t>((text_attribute & 0x70) | colour);
  } else {
    text_attribute = static_cast<std::uint8_t>((text_attribute & 0x70) | (colour % 16) | 0x80);
  }
}

void set_text_background(int colour) {
  text_attribute = static_cast<std::uint8_t>((text_attribute & 0x8F) | ((colour % 8) << 4));
}

void set_high_intensity() {
  text_attribute = static_cast<std::uint8_t>(text_attribute | 0x08);
}

void restore_normal_attribute() {
  text_attribute = backend::normal_attribute;
}

int cursor_x() {
  return get_cursor().x + 1;
}

int cursor_y() {
  return get_cursor().y + 1;
}

void goto_xy(int x, int y) {
  if (x < 1 || y < 1 || x > screen_columns() || y > screen_rows()) return;
  set_cursor({x - 1, y - 1});
}

void clear_screen() {
  scroll_screen(0);
  set_cursor({0, 0});
}

void clear_to_end_of_line() {
  const cursor c = get_cursor();
  put_cells(' ', text_attribute, screen_columns() - c.x);
}

void set_text_mode(int mode) {
  registers r;
  r.ax = static_cast<std::uint16_t>(mode & 0xFF);
  call_video(r);
  text_attribute = backend::normal_attribute;
}

// ---- Speaker through timer channel 2.

void sound(unsigned hz) {
  if (hz <= 18) return;
  const auto divisor = static_cast<std::uint16_t>(1193181UL / hz);
  backend::port_out(0x43, 0xB6);
  backend::port_out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
  backend::port_out(0x42, static_cast<std::uint8_t>(divisor >> 8));
  backend::port_out(0x61, static_cast<std::uint8_t>(backend::port_in(0x61) | 0x03));
}

void no_sound() {
  backend::port_out(0x61, static_cast<std::uint8_t>(backend::port_in(0x61) & 0xFC));
}

namespace {

// The BIOS tick count (18.2 a second).
std::uint16_t bios_ticks() {
  return backend::far_word(0x40, 0x6C);
}

std::uint32_t random_state = 1;

// One step of the calibrated wait: a read of the BIOS tick and one of the
// speaker port, whose bus cycle makes the step's length depend less on the
// processor's speed.
bool tick_step(std::uint16_t tick) {
  backend::port_in(0x61);
  return bios_ticks() == tick;
}

// Steps of the calibrated wait in one BIOS tick (54.9 ms), counted once
// over a whole tick, from one tick's start to the next.
std::uint32_t steps_per_tick = 0;

void calibrate() {
  const std::uint16_t start = bios_ticks();
  while (tick_step(start)) {
  }
  const std::uint16_t edge = bios_ticks();
  std::uint32_t steps = 0;
  while (tick_step(edge)) ++steps;
  steps_per_tick = steps == 0 ? 1 : steps;
}

}  // namespace

// Busy-waits: whole BIOS ticks (18.2 a second) on the tick count, the rest
// with the steps calibrated against the tick, so that the typewriter's
// waits of 15 ms last 15 ms, without the AT BIOS's wait service.
void delay(unsigned milliseconds) {
#if defined(DOSSUITE_TEST_HOOKS)
  if (backend::hooks_delay(milliseconds)) return;
#endif
  backend::check_break();
  if (milliseconds == 0) return;
  // 1 tick = 5000/91 ms.
  const std::uint32_t ticks = static_cast<std::uint32_t>(milliseconds) * 91 / 5000;
  const std::uint32_t rest_ms = milliseconds - ticks * 5000 / 91;
  const std::uint16_t start = bios_ticks();
  while (static_cast<std::uint16_t>(bios_ticks() - start) < ticks) backend::check_break();
  if (rest_ms == 0) return;
  if (steps_per_tick == 0) calibrate();
  const std::uint32_t steps = steps_per_tick * rest_ms / 55;
  const std::uint16_t now = bios_ticks();
  for (std::uint32_t i = 0; i < steps; ++i) {
    tick_step(now);
    if ((i & 255) == 0) backend::check_break();
  }
}

unsigned random(unsigned n) {
  if (n == 0) return 0;
  random_state = random_state * 1103515245UL + 12345UL;
  return static_cast<unsigned>((random_state >> 16) % n);
}

void randomize() {
  random_state = bios_ticks() | (static_cast<std::uint32_t>(backend::far_word(0x40, 0x6E)) << 16);
}

}  // namespace dos
