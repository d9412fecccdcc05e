// Inside the DOS backend: register calls of DOS and the BIOS, far reads, and
// the state the backend's parts share. DS = ES = SS = the data segment in
// every program (.COM or .EXE), so a near pointer is an offset in that one
// segment; FS holds the far buffers' segment (startup-dos.S).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace dos::backend {

struct registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
};

}  // namespace dos::backend

// The service calls of the start-up code (startup-dos.S).
extern "C" {
bool dos_service(dos::backend::registers* r);
bool video_service(dos::backend::registers* r);
bool keyboard_service(dos::backend::registers* r);
// INT 21h with DS the given segment (DS:DX names a far buffer).
bool dos_far_service(dos::backend::registers* r, std::uint16_t segment);
extern std::uint16_t dos_psp_segment;
}

namespace dos::backend {

// INT 21h; true when DOS reports a failure (carry set).
inline bool call_dos(registers& r) {
  return dos_service(&r);
}

// INT 10h, the BIOS video service.
inline void call_video(registers& r) {
  video_service(&r);
}

// INT 16h, the BIOS keyboard service; true when the zero flag is set.
inline bool call_keyboard(registers& r) {
  return keyboard_service(&r);
}

// A byte or word of another segment, through GS (FS holds the far buffers'
// segment for the whole run). GCC's named address spaces are C only, so the
// read is a line of assembly.
inline std::uint8_t far_byte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value = 0;
  asm volatile("movw %1, %%gs\n\tmovb %%gs:(%%bx), %0" : "=q"(value) : "r"(segment), "b"(offset) : "memory");
  return value;
}
inline std::uint16_t far_word(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value = 0;
  asm volatile("movw %1, %%gs\n\tmovw %%gs:(%%bx), %0" : "=r"(value) : "r"(segment), "b"(offset) : "memory");
  return value;
}

// The segments: code, data-and-stack (the same in a .COM program, apart in
// an .EXE), the far buffers' (FS) and the program segment prefix's, which
// the start-up code keeps.
inline std::uint16_t code_segment() {
  std::uint16_t segment = 0;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}
inline std::uint16_t data_segment() {
  std::uint16_t segment = 0;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}
inline std::uint16_t far_segment() {
  std::uint16_t segment = 0;
  asm volatile("movw %%fs, %0" : "=r"(segment));
  return segment;
}
std::uint16_t psp_segment();

// The offset of a near pointer, as DOS and the BIOS take it in a register.
inline std::uint16_t offset_of(const void* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Output port and input port of the timer and the speaker.
inline void port_out(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
inline std::uint8_t port_in(std::uint16_t port) {
  std::uint8_t value = 0;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

// The status a failed DOS call leaves: 150 plus the critical error's number
// when the critical-error handler answered it, else DOS's own code.
int failure_code(std::uint16_t dos_code);
// Forgets a critical error noted before the call that is about to start.
void clear_critical_error();

// Pending status of change_dir/open_file/close_file (read by io_result).
extern int pending_status;
// The normal attribute: the one under the cursor at start, blink cleared.
extern std::uint8_t normal_attribute;

// Ctrl-Break seen (by the handlers or by a key): ends the program with
// "^C" and 255 at the next console call.
void check_break();
[[noreturn]] void end_by_break();

// Start-up of the console (normal attribute) and of the keyboard.
void start_console();

// A copy of a bounded string as an ASCIIZ DOS name, at most limit characters.
void to_asciiz(const bounded_string& text, char* out, std::size_t limit);

// Test builds only: the hooks the test harness drives.
#if defined(DOSSUITE_TEST_HOOKS)
void hooks_start();
void hooks_snapshot();
bool hooks_key_pressed(bool& handled);
unsigned char hooks_read_key(bool& handled);
bool hooks_delay(unsigned milliseconds);
void hooks_block_read();
// True when the call r is to fail after a critical error the handler answered.
bool hooks_critical_error(const registers& r);
#endif

}  // namespace dos::backend

extern "C" {
extern volatile std::uint8_t dos_break_flag;
extern volatile std::uint8_t dos_critical_flag;
extern volatile std::uint8_t dos_critical_number;
}
