// What the parts of the Windows backend share: the code page conversions,
// the DOS codes of Windows errors, Ctrl-C, the output buffer and the test
// interface's settings. Backend code only; the programs see platform/dos.h.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace dos::win {

// ---- Text. The programs' bytes are the console's OEM code page; Windows
// takes UTF-16.
std::wstring wide_of(const char* bytes, std::size_t count);
inline std::wstring wide_of(const bounded_string& text) {
  return wide_of(text.data(), text.size());
}
// The OEM bytes of a UTF-16 text; lossless is false when a character has no
// byte of its own in the code page (it then stands as "?").
std::string oem_of(const wchar_t* text, bool& lossless);
bounded_string bounded_of(const std::string& bytes);

// The DOS code of a Windows error (the low codes are DOS's own).
int dos_code_of(DWORD error);
// The same for a directory that was named: a missing one is "path not found".
int dos_code_of_directory(DWORD error);

// The pending status of change_dir, open_file and close_file.
extern int pending_status;
inline void set_pending(int code) {
  if (pending_status == 0) pending_status = code;
}

// ---- Faults: a division by zero ends the program with 200, a stack that
// ran out with 202, each after its report.
void take_faults();

// ---- Ctrl-C and Ctrl-Break, taken by the console's control handler.
void take_breaks();
// True once Ctrl-C or Ctrl-Break was pressed and not yet acted on.
bool break_pending();
void forget_break();
// Ends the program with 255 after "^C" when a break is pending.
void check_break();
[[noreturn]] void end_by_break();
// Signalled with every break, for the key waits.
HANDLE break_event();

// ---- The console (console-windows.cpp).
void start_console();
// Writes what the output buffer holds.
void flush_output();
// Gives the console back as it was found (attribute, input mode).
void restore_console();
// Bytes of a started program's output, for the virtual screen and the stream.
void pass_child_output(const char* bytes, std::size_t count);
// True when the screen is the real console, false when it is virtual (the
// output is redirected) and a started program's output must be passed on.
bool screen_is_console();
// Before and after a started program: the console in its own colours and
// input mode while the program has it.
void console_to_child();
void console_from_child();
// The snapshot of the test interface (DOSHOST_SCREEN), when one is asked for.
void write_snapshot();

// ---- The clock and the test interface (program-windows.cpp).
struct test_settings {
  bool virtual_clock = false;
  std::wstring keys_file;
  std::wstring screen_file;
  std::wstring speaker_file;
  bool seeded = false;
  std::uint32_t seed = 0;
  bool sound_off = false;
};
extern test_settings settings;
// Milliseconds from the program's start, on the clock in use.
std::uint64_t now_ms();
void advance_virtual_clock(std::uint64_t ms);
// Appends a line to a log file of the test interface.
void append_line(const std::wstring& file, const std::string& line);

// ---- Keys from a schedule (keys-windows.cpp).
// Reads the DOSHOST_KEYS file; false with a reason when it cannot be used.
bool load_schedule(const std::wstring& file, std::string& error);
bool schedule_active();
// A key whose time has come is waiting.
bool schedule_key_waiting();
// The next key; the clock jumps to its time. Used up: the end as on Ctrl-Break.
unsigned char schedule_next_key();

}  // namespace dos::win
