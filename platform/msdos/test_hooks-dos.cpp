// Test builds only (never in the programs a user gets): what the DOSBox test
// harness drives through the environment.
//   DOSHOST_CLOCK=virtual  delay advances a virtual clock instead of waiting.
//   DOSHOST_KEYS=FILE      the keyboard is a schedule: records of five bytes,
//                          the virtual time in ms (32 bits, little end first)
//                          and one key byte; used up, the program ends as on
//                          Ctrl-Break. Implies the virtual clock.
//   DOSHOST_SCREEN=FILE    the text screen is appended to FILE at every key
//                          wait and at the end: "SCRN", cursor column and row
//                          (from 0), columns, rows, then every cell's
//                          character and attribute as read from B800h.
//   DOSHOST_BREAK_READS=N  Ctrl-Break arrives with the N-th block read
//                          (read_handle), as if pressed during it (INT 1Bh,
//                          as the BIOS raises it): DOSBox offers no way to
//                          press it from outside.
//   DOSHOST_CRITICAL=XN    a call that names a path on drive X meets the
//                          critical error N (decimal), as DOS meets one on a
//                          drive that is not ready: the program's INT 24h
//                          handler is asked as DOS asks it, and the call
//                          fails as DOS fails it after "fail". DOSBox never
//                          raises a critical error itself.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/msdos/machine-dos.h"

namespace dos::backend {

namespace {

struct [[gnu::packed]] scheduled_key {
  std::uint32_t ms;
  std::uint8_t key;
};

constexpr std::size_t schedule_capacity = 256;
scheduled_key schedule[schedule_capacity];
std::size_t schedule_count = 0;
std::size_t schedule_next = 0;
bool schedule_active = false;
bool virtual_clock = false;
std::uint32_t now = 0;
char screen_file[80];
bool snapshots = false;
std::uint32_t break_at_read = 0;
std::uint32_t reads = 0;
char critical_drive = 0;  // upper case; 0 for none
std::uint16_t critical_number = 0;

void copy_name(const bounded_string& name, char* out) {
  to_asciiz(name, out, 79);
}

int dos_open(const char* name, std::uint16_t function) {
  registers r;
  r.ax = function;
  r.dx = offset_of(name);
  if (call_dos(r)) return -1;
  return r.ax;
}

void dos_close(int handle) {
  registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<std::uint16_t>(handle);
  call_dos(r);
}

void dos_write(int handle, const void* bytes, std::size_t count) {
  registers r;
  r.ax = 0x4000;
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = static_cast<std::uint16_t>(count);
  r.dx = offset_of(bytes);
  call_dos(r);
}

}  // namespace

void hooks_start() {
  virtual_clock = get_env("DOSHOST_CLOCK") == "virtual";
  const bounded_string keys = get_env("DOSHOST_KEYS");
  if (!keys.empty()) {
    char name[80];
    copy_name(keys, name);
    const int handle = dos_open(name, 0x3D00);
    if (handle >= 0) {
      registers r;
      r.ax = 0x3F00;
      r.bx = static_cast<std::uint16_t>(handle);
      r.cx = sizeof schedule;
      r.dx = offset_of(schedule);
      if (!call_dos(r)) schedule_count = r.ax / sizeof(scheduled_key);
      dos_close(handle);
    }
    schedule_active = true;
    virtual_clock = true;
  }
  const bounded_string break_reads = get_env("DOSHOST_BREAK_READS");
  for (std::size_t i = 0; i < break_reads.size(); ++i) {
    break_at_read = break_at_read * 10 + static_cast<std::uint32_t>(break_reads[i] - '0');
  }
  const bounded_string critical = get_env("DOSHOST_CRITICAL");
  if (critical.size() >= 2) {
    critical_drive = upper_case(critical[0]);
    for (std::size_t i = 1; i < critical.size(); ++i) {
      critical_number = static_cast<std::uint16_t>(critical_number * 10 + (critical[i] - '0'));
    }
  }
  const bounded_string screen = get_env("DOSHOST_SCREEN");
  if (!screen.empty()) {
    copy_name(screen, screen_file);
    snapshots = true;
  }
}

void hooks_snapshot() {
  if (!snapshots) return;
  int handle = dos_open(screen_file, 0x3D01);
  if (handle < 0) {
    registers r;
    r.ax = 0x3C00;
    r.cx = 0;
    r.dx = offset_of(screen_file);
    if (call_dos(r)) return;
    handle = r.ax;
  }
  registers seek;
  seek.ax = 0x4202;
  seek.bx = static_cast<std::uint16_t>(handle);
  call_dos(seek);
  registers cursor;
  cursor.ax = 0x0300;
  call_video(cursor);
  const std::uint8_t columns = far_byte(0x40, 0x4A);
  const std::uint8_t last_row = far_byte(0x40, 0x84);
  const std::uint8_t rows = static_cast<std::uint8_t>(last_row == 0 ? 25 : last_row + 1);
  const std::uint8_t header[8] = {'S',
                                  'C',
                                  'R',
                                  'N',
                                  static_cast<std::uint8_t>(cursor.dx & 0xFF),
                                  static_cast<std::uint8_t>(cursor.dx >> 8),
                                  columns,
                                  rows};
  dos_write(handle, header, sizeof header);
  // The cells a piece at a time, so that a screen of any width fits the buffer.
  std::uint8_t piece[160];
  const int screen_bytes = rows * columns * 2;
  for (int at = 0; at < screen_bytes; at += static_cast<int>(sizeof piece)) {
    const int left = screen_bytes - at;
    const int count = left < static_cast<int>(sizeof piece) ? left : static_cast<int>(sizeof piece);
    for (int i = 0; i < count; ++i) piece[i] = far_byte(0xB800, static_cast<std::uint16_t>(at + i));
    dos_write(handle, piece, static_cast<std::size_t>(count));
  }
  dos_close(handle);
}

bool hooks_key_pressed(bool& handled) {
  handled = schedule_active;
  return schedule_next < schedule_count && schedule[schedule_next].ms <= now;
}

unsigned char hooks_read_key(bool& handled) {
  handled = schedule_active;
  if (!schedule_active) return 0;
  if (schedule_next >= schedule_count) end_by_break();
  if (schedule[schedule_next].ms > now) now = schedule[schedule_next].ms;
  return schedule[schedule_next++].key;
}

void hooks_block_read() {
  // As the BIOS's keyboard handler does on Ctrl-Break: through the vector
  // the program took, so its handler is what the test sees.
  if (break_at_read != 0 && ++reads == break_at_read) asm volatile("int $0x1b" ::: "memory");
}

bool hooks_critical_error(const registers& r) {
  if (critical_drive == 0) return false;
  switch (r.ax >> 8) {
    case 0x39:  // the calls that name a path at DS:DX
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x41:
    case 0x43:
    case 0x4E:
    case 0x5B:
      break;
    default:
      return false;
  }
  // NOLINTNEXTLINE(performance-no-int-to-ptr): DX is the name's offset in DS
  const auto* name = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(r.dx));
  if (name[0] == '\0' || name[1] != ':' || upper_case(name[0]) != critical_drive) return false;
  // As DOS asks: AH 0 (a disk, while reading), AL the drive, DI the error.
  std::uint16_t answer = static_cast<std::uint16_t>(critical_drive - 'A');
  asm volatile("int $0x24" : "+a"(answer) : "D"(critical_number) : "memory", "cc");
  if ((answer & 0xFF) == 3) return true;
  // Any other answer would have DOS retry or ignore the error: the call is
  // left to DOS, without the error the handler kept.
  clear_critical_error();
  return false;
}

bool hooks_delay(unsigned milliseconds) {
  if (!virtual_clock) return false;
  now += milliseconds;
  return true;
}

}  // namespace dos::backend
