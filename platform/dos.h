// The DOS and PC console services the programs are written against. Program
// code includes only this header (and bounded_string.h); a backend provides
// the operations: the host (POSIX) one in platform/host, the 16-bit DOS one
// in platform/msdos.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bounded_string.h"

// The backend chooses the number and size types, the search state, the file
// variable and the glyph bytes: long_number, file_size, search_state,
// no_search, dos_file, dos_handle and the glyph constants. The build puts
// the backend's own include folder on the path, so this header names none.
#include "backend/types.h"

namespace dos {

// ---- Attribute bits of a directory entry and the masks the programs use.
inline constexpr std::uint8_t attr_read_only = 0x01;
inline constexpr std::uint8_t attr_hidden = 0x02;
inline constexpr std::uint8_t attr_system = 0x04;
inline constexpr std::uint8_t attr_volume = 0x08;
inline constexpr std::uint8_t attr_directory = 0x10;
inline constexpr std::uint8_t attr_archive = 0x20;
inline constexpr std::uint8_t mask_all = 63;
inline constexpr std::uint8_t mask_directories = 16;

// ---- DOS error codes the programs and tests name.
inline constexpr int error_none = 0;
inline constexpr int error_file_not_found = 2;
inline constexpr int error_path_not_found = 3;
inline constexpr int error_access_denied = 5;
inline constexpr int error_invalid_handle = 6;
inline constexpr int error_no_memory = 8;
inline constexpr int error_bad_environment = 10;
inline constexpr int error_bad_format = 11;
inline constexpr int error_invalid_drive = 15;
inline constexpr int error_no_more_files = 18;
inline constexpr int error_file_exists = 80;
inline constexpr int error_write_protected = 150;  // critical error 0
inline constexpr int error_not_ready = 152;        // critical error 2

// One result of find_first/find_next. The search it belongs to ends when the
// entry reaches the end (18), starts a new search, or goes out of scope.
struct dir_entry {
  search_state search = no_search;  // kept by the backend between find_first and find_next
  std::uint8_t attribute = 0;
  std::uint32_t time = 0;  // DOS packed date and time
  file_size size = 0;
  bounded_string name;  // shown as the host has it: case kept, long names allowed

  dir_entry() = default;
  dir_entry(const dir_entry&) = delete;
  dir_entry& operator=(const dir_entry&) = delete;
  ~dir_entry();  // NOLINT(performance-trivially-destructible): the host ends its search here
};

// ---- State the programs read and set directly.
// Colour of later console output: bits 0-3 foreground, 4-6 background, 7 blink.
extern std::uint8_t text_attribute;
// Result of the last find_first, find_next or exec_program: 0 or a DOS code.
extern int dos_error;

// ---- Program start and end.
// The program's main body; the backend calls it once the machine stands.
void program_main();
// Number of parameters: runs of characters above 32 in the command tail.
int param_count();
// Parameter i (from 1), empty beyond the count.
bounded_string param_str(int index);
// Flushes all output, restores the terminal and ends with code (0-255).
[[noreturn]] void exit_program(int code);

// ---- Console output (to the screen; see use_standard_output).
// Right-aligned in width (0 = none); nothing is cut. Codes 7, 8, 10, 13 act.
void write_text(const bounded_string& text, int width = 0);
void write_text(const char* text, int width = 0);
void write_number(long_number value, int width = 0);
void write_char(char c, int width = 0);
void new_line();
// Sends every later write_text/write_number/write_char/new_line to DOS
// standard output instead of the screen (a program without console unit).
void use_standard_output();
// Columns the text takes when shown (UTF-8 characters on the host).
std::size_t text_columns(const bounded_string& text);

// True when the console's output goes to a file or a pipe while the keys
// would come from the user's terminal (`vesk /? | less`, `vesk /? > file`):
// a display that types itself out and waits for keys is then written at
// once as plain text, and leaves the terminal's keys to whoever reads them.
// Always false on DOS, whose console is the screen.
bool console_redirected_from_terminal();

// ---- Keyboard.
// Echoed line editing, at most 126 characters; Enter ends it.
bounded_string read_line();
// Does not wait: a key (or an extended key's scan code) is waiting.
bool key_pressed();
// Waits for a key; an extended key gives 0, then its scan code.
unsigned char read_key();

// ---- Colours, cursor and screen.
void set_text_color(int colour);
void set_text_background(int colour);
void set_high_intensity();
void restore_normal_attribute();
int cursor_x();  // column from 1
int cursor_y();  // row from 1
void goto_xy(int x, int y);
void clear_screen();
void clear_to_end_of_line();
void set_text_mode(int mode);

// ---- Speaker, clock, random numbers.
void sound(unsigned hz);
void no_sound();
void delay(unsigned milliseconds);
unsigned random(unsigned n);  // 0..n-1, 0 for n = 0
void randomize();

// ---- Text helpers.
bounded_string number_to_text(long_number value, int width = 0);
char upper_case(char c);

// ---- Directory search.
void find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry);
void find_next(dir_entry& entry);

// ---- Paths, drives and environment.
void split_path(const bounded_string& path, bounded_string& directory, bounded_string& name,
                bounded_string& extension);
bounded_string expand_path(const bounded_string& path);
bounded_string search_path_list(const bounded_string& name, const bounded_string& list);
bounded_string get_env(const bounded_string& name);
bounded_string current_dir(int drive);  // 0 current, 1 A, 2 B, ...
void change_dir(const bounded_string& path);
void open_file(dos_file& file, const bounded_string& name);
void close_file(dos_file& file);
// Whether a name is in use (DOS 4300h, the attributes left aside): 0 when a
// directory entry of that name exists, of whatever kind (file, directory,
// link, device); else the DOS code (2 no such entry, 3 path not found, ...).
int name_status(const bounded_string& name);
// True when name is the very file that this program's standard output or
// standard error is written to (a redirection into the directory a walk
// searches), so that a run never reads what it writes. A backend that
// cannot tell says false.
bool is_own_output(const bounded_string& name);
// The pending status of the last failed change_dir/open_file/close_file;
// reading clears it.
int io_result();

// ---- Programs.
void exec_program(const bounded_string& path, const bounded_string& tail);

// ---- File handles. Each returns 0 or the DOS error code, which a caller
// must look at: a result left aside on purpose is cast to void, with why.
[[nodiscard]] int open_read_handle(const bounded_string& name, dos_handle& handle);
// Creates or empties the file (plain attributes).
[[nodiscard]] int create_handle(const bounded_string& name, dos_handle& handle);
// Creates the file only when no file of that name exists, else 80.
[[nodiscard]] int create_new_handle(const bounded_string& name, dos_handle& handle);
// done = bytes read, 0 at the end of the file.
[[nodiscard]] int read_handle(dos_handle handle, void* buffer, std::size_t count, std::size_t& done);
// Writes all of it or fails; 0 bytes cuts the file at the current position.
// Writes may be held in a disk cache: a failure to store them can be
// reported by a later write or cut, or by the close.
[[nodiscard]] int write_handle(dos_handle handle, const void* buffer, std::size_t count);
// Moves by offset from the current position.
[[nodiscard]] int seek_handle(dos_handle handle, std::int32_t offset);
// Stores what is held for the file, then closes it.
[[nodiscard]] int close_handle(dos_handle handle);

// Writes text up to its first "$" to DOS standard output.
void write_dos_text(const char* text);

// ---- The stack.
// Bytes of stack still free below the caller's frame (on the host, whose
// stack is no limit for these programs, the largest size).
std::size_t stack_room();

}  // namespace dos

// The engine's large buffers and the pointers to them.
#include "platform/far_memory.h"
