// Directory search, paths, drives, environment, the presence test's file
// variable and file handles, all through DOS (INT 21h).
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/msdos/machine-dos.h"

namespace dos {

using backend::call_dos;
using backend::offset_of;
using backend::registers;

namespace {

// One DOS call that may fail; gives 0 or the failure's code.
int dos_call(registers& r) {
  backend::clear_critical_error();
#if defined(DOSSUITE_TEST_HOOKS)
  // DOS's code for a call failed by the critical error handler's "fail".
  if (backend::hooks_critical_error(r)) return backend::failure_code(83);
#endif
  if (!call_dos(r)) {
    backend::clear_critical_error();
    return 0;
  }
  return backend::failure_code(r.ax);
}

char name_buffer[128];

// The name as DOS takes it: ASCIIZ, at most limit characters.
const char* dos_name(const bounded_string& text, std::size_t limit = 127) {
  backend::to_asciiz(text, name_buffer, limit);
  return name_buffer;
}

// The disk transfer area of every search: the search state, then the entry found.
struct [[gnu::packed]] transfer_area {
  std::uint8_t state[21];
  std::uint8_t attribute;
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;
  char name[13];
};
transfer_area transfer;

void set_transfer_area() {
  registers r;
  r.ax = 0x1A00;
  r.dx = offset_of(&transfer);
  call_dos(r);
}

void take_entry(dir_entry& entry) {
  for (int i = 0; i < 21; ++i) entry.search.bytes[i] = transfer.state[i];
  entry.search.active = true;
  entry.attribute = transfer.attribute;
  entry.time = (static_cast<std::uint32_t>(transfer.date) << 16) | transfer.time;
  // A directory has no size on DOS (DOSBox passes on its host's).
  entry.size = (transfer.attribute & attr_directory) != 0 ? 0 : transfer.size;
  entry.name.clear();
  for (int i = 0; i < 13 && transfer.name[i] != '\0'; ++i) entry.name.append(transfer.name[i]);
}

void end_search(dir_entry& entry) {
  entry.search.active = false;
}

}  // namespace

// Nothing to give back on DOS; the host's search slots need the destructor.
dir_entry::~dir_entry() = default;

void find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry) {
  backend::check_break();
  // DOS reads 79 characters of a pattern; a longer one would search another.
  if (pattern.was_cut() || pattern.size() > 79) {
    dos_error = error_path_not_found;
    end_search(entry);
    return;
  }
  set_transfer_area();
  registers r;
  r.ax = 0x4E00;
  r.cx = mask;
  r.dx = offset_of(dos_name(pattern, 79));
  dos_error = dos_call(r);
  if (dos_error == 0) {
    take_entry(entry);
  } else {
    end_search(entry);
  }
}

void find_next(dir_entry& entry) {
  backend::check_break();
  if (!entry.search.active) {
    dos_error = error_no_more_files;
    return;
  }
  set_transfer_area();
  for (int i = 0; i < 21; ++i) transfer.state[i] = entry.search.bytes[i];
  registers r;
  r.ax = 0x4F00;
  dos_error = dos_call(r);
  if (dos_error == 0) {
    take_entry(entry);
  } else {
    end_search(entry);
  }
}

// ---- Paths.

namespace {

constexpr std::size_t max_directory_part = 67;

bool is_path_separator(char c) {
  return c == '\\' || c == ':';
}

int current_drive() {
  registers r;
  r.ax = 0x1900;
  call_dos(r);
  return (r.ax & 0xFF) + 1;
}

// DOS 47h: appends the current directory of drive (1 = A) without its
// leading backslash; false when DOS refuses the drive.
bool drive_directory(int drive, bounded_string& out) {
  char buffer[64];
  registers r;
  r.ax = 0x4700;
  r.dx = static_cast<std::uint16_t>(drive);
  r.si = offset_of(buffer);
  if (dos_call(r) != 0) return false;
  out.append(buffer);
  return true;
}

}  // namespace

namespace {

// out = path[from, to), marked as cut when cut. One copy for the three parts.
[[gnu::noinline]] void take_part(const bounded_string& path, std::size_t from, std::size_t to,
                                 bounded_string& out, bool cut) {
  out.clear();
  for (std::size_t i = from; i < to; ++i) out.append(path[i]);
  if (cut) out.mark_cut();
}

}  // namespace

void split_path(const bounded_string& path, bounded_string& directory, bounded_string& name,
                bounded_string& extension) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_path_separator(path[i])) last = i + 1;
  }
  std::size_t dot = last;
  while (dot < path.size() && path[dot] != '.') ++dot;
  const bool cut = path.was_cut();
  // DOS holds 67 characters of a directory part: a longer one is kept whole
  // but marked, so that nothing built on it is opened or searched (cut to
  // fit, it would name another directory). The name and extension are cut
  // to 8.3 as DOS itself cuts them.
  take_part(path, 0, last, directory, cut || last > max_directory_part);
  take_part(path, last, dot - last > 8 ? last + 8 : dot, name, cut);
  take_part(path, dot, path.size() - dot > 4 ? dot + 4 : path.size(), extension, cut);
}

bounded_string expand_path(const bounded_string& path) {
  bounded_string full;
  std::size_t rest = 0;
  int drive = 0;
  if (path[1] == ':') {
    drive = upper_case(path[0]) - 'A' + 1;
    rest = 2;
  } else {
    drive = current_drive();
  }
  full.append(static_cast<char>('A' + drive - 1));
  full.append(":\\");
  if (path[rest] != '\\' && path[rest] != '/') {
    if (drive_directory(drive, full) && full.size() > 3) full.append('\\');
  }
  // Each part of the rest: "." dropped, ".." removes the part before it.
  std::size_t i = rest;
  while (i < path.size()) {
    while (i < path.size() && (path[i] == '\\' || path[i] == '/')) ++i;
    std::size_t end = i;
    while (end < path.size() && path[end] != '\\' && path[end] != '/') ++end;
    const std::size_t length = end - i;
    if (length == 1 && path[i] == '.') {
    } else if (length == 2 && path[i] == '.' && path[i + 1] == '.') {
      if (full.size() > 3) {
        std::size_t cut = full.size() - 1;  // past the part's own backslash
        while (cut > 3 && full[cut - 1] != '\\') --cut;
        full.truncate(cut);
      }
    } else if (length > 0) {
      for (std::size_t k = i; k < end; ++k) full.append(upper_case(path[k]));
      if (end < path.size()) full.append('\\');
    }
    i = end;
  }
  // No trailing backslash but the root's, unless the path itself had one.
  if (full.size() > 3 && full.back() == '\\' && path.back() != '\\' && path.back() != '/') {
    full.truncate(full.size() - 1);
  }
  return full;
}

namespace {

// DOS 4300h on the ASCIIZ name in name_buffer: it succeeds and the entry is
// neither directory nor volume label.
bool buffer_names_a_file() {
  registers r;
  r.ax = 0x4300;
  r.dx = offset_of(name_buffer);
  if (dos_call(r) != 0) return false;
  return (r.cx & (attr_directory | attr_volume)) == 0;
}

// The name alone (bare), or the directory list[from..to), a backslash unless
// it ends in one or a colon, and the name (an empty directory gives the root
// of the current drive), as an ASCIIZ name in name_buffer; false when it
// does not fit what DOS takes.
bool build_candidate(const bounded_string& list, std::size_t from, std::size_t to, const bounded_string& name,
                     bool bare) {
  std::size_t n = 0;
  if (!bare) {
    for (std::size_t i = from; i < to && n < sizeof name_buffer - 1; ++i) name_buffer[n++] = list[i];
    if (n == 0 || (name_buffer[n - 1] != '\\' && name_buffer[n - 1] != ':')) name_buffer[n++] = '\\';
  }
  if (n + name.size() > sizeof name_buffer - 1) return false;
  for (std::size_t i = 0; i < name.size(); ++i) name_buffer[n++] = name[i];
  name_buffer[n] = '\0';
  return true;
}

}  // namespace

// The candidates are built in the one DOS name buffer, so the search needs no
// string of its own on the stack.
bounded_string search_path_list(const bounded_string& name, const bounded_string& list) {
  bounded_string found;
  if (name.empty() || name.was_cut() || list.was_cut()) return found;
  if (build_candidate(list, 0, 0, name, true) && buffer_names_a_file()) {
    found.append(name_buffer);
    return found;
  }
  for (std::size_t i = 0; i <= list.size();) {
    std::size_t end = i;
    while (end < list.size() && list[end] != ';') ++end;
    if (build_candidate(list, i, end, name, false) && buffer_names_a_file()) {
      found.append(name_buffer);
      return found;
    }
    i = end + 1;
  }
  return found;
}

bounded_string get_env(const bounded_string& name) {
  char wanted[32];
  std::size_t length = 0;
  for (; length < name.size() && length < 31; ++length) wanted[length] = upper_case(name[length]);
  const std::uint16_t segment = backend::far_word(backend::psp_segment(), 0x2C);
  bounded_string value;
  std::uint16_t at = 0;
  while (backend::far_byte(segment, at) != 0) {
    std::size_t k = 0;
    while (k < length && backend::far_byte(segment, static_cast<std::uint16_t>(at + k)) ==
                             static_cast<unsigned char>(wanted[k]))
      ++k;
    std::uint16_t next = static_cast<std::uint16_t>(at + k);
    if (k == length && backend::far_byte(segment, next) == '=') {
      for (++next; backend::far_byte(segment, next) != 0; ++next) {
        value.append(static_cast<char>(backend::far_byte(segment, next)));
      }
      return value;
    }
    while (backend::far_byte(segment, at) != 0) ++at;
    ++at;
  }
  return value;
}

bounded_string current_dir(int drive) {
  if (drive == 0) drive = current_drive();
  bounded_string out;
  out.append(static_cast<char>('A' + drive - 1));
  out.append(":\\");
  drive_directory(drive, out);
  return out;
}

namespace {

constexpr std::size_t max_directory_path = 66;  // X:\ and 63 characters

}  // namespace

void change_dir(const bounded_string& path) {
  backend::check_break();
  if (path[1] == ':') {
    const int drive = upper_case(path[0]) - 'A';
    registers r;
    r.ax = 0x0E00;
    r.dx = static_cast<std::uint16_t>(drive);
    call_dos(r);
    if (current_drive() != drive + 1) {
      backend::pending_status = error_invalid_drive;
      return;
    }
    if (path.size() == 2) return;
  }
  // DOS keeps at most 63 characters of a current directory, so no longer
  // path can be entered (the walks' stack is sized by that).
  if (path.was_cut() || path.size() > max_directory_path) {
    backend::pending_status = error_path_not_found;
    return;
  }
  registers r;
  r.ax = 0x3B00;
  r.dx = offset_of(dos_name(path));
  const int code = dos_call(r);
  if (code != 0) backend::pending_status = code;
}

namespace {

// A name whose base is a DOS device (CON, AUX, NUL, ...) opens the device,
// whatever its extension and whatever file of that name the disk holds; a
// read from the console or a serial port waits for input that never comes.
// Such a handle is closed and the open fails as one of an entry that is no
// file (access denied), as the host fails it.
int refuse_device(std::uint16_t handle) {
  registers r;
  r.ax = 0x4400;  // IOCTL: the handle's device information
  r.bx = handle;
  if (call_dos(r) || (r.dx & 0x80) == 0) return 0;
  r.ax = 0x3E00;
  r.bx = handle;
  call_dos(r);
  return error_access_denied;
}

}  // namespace

void open_file(dos_file& file, const bounded_string& name) {
  dos_handle handle = 0;
  registers r;
  r.ax = 0x3D02;
  r.dx = offset_of(dos_name(name));
  if (name.was_cut() || name.size() > 127) {
    backend::pending_status = error_path_not_found;
    return;
  }
  int code = dos_call(r);
  handle = r.ax;
  if (code == 0) code = refuse_device(r.ax);
  if (code != 0) {
    backend::pending_status = code;
    return;
  }
  file.open = true;
  file.handle = static_cast<std::uint16_t>(handle);
}

void close_file(dos_file& file) {
  if (!file.open) {
    backend::pending_status = error_invalid_handle;
    return;
  }
  registers r;
  r.ax = 0x3E00;
  r.bx = file.handle;
  const int code = dos_call(r);
  file.open = false;
  if (code != 0) backend::pending_status = code;
}

int name_status(const bounded_string& name) {
  if (name.was_cut() || name.size() > 127) return error_path_not_found;
  registers r;
  r.ax = 0x4300;  // get attributes: succeeds for any entry of that name
  r.dx = offset_of(dos_name(name));
  return dos_call(r);
}

// DOS does not tell which file a handle writes to.
bool is_own_output(const bounded_string&) {
  return false;
}

int io_result() {
  const int status = backend::pending_status;
  backend::pending_status = 0;
  return status;
}

// ---- File handles.

namespace {

// Opens or creates a file by name with one of DOS's handle calls (CX 0: a
// new file gets no attribute): 0 with its handle, or the failure's code.
int open_with(std::uint16_t function, const bounded_string& name, dos_handle& handle) {
  if (name.was_cut() || name.size() > 127) return error_path_not_found;
  registers r;
  r.ax = function;
  r.dx = offset_of(dos_name(name));
  int code = dos_call(r);
  if (code == 0 && function == 0x3D00) code = refuse_device(r.ax);
  if (code == 0) handle = r.ax;
  return code;
}

// DOS moves at most 64 KB less a little per call.
constexpr std::size_t largest_transfer = 0xFE00;

}  // namespace

int open_read_handle(const bounded_string& name, dos_handle& handle) {
  return open_with(0x3D00, name, handle);
}

int create_handle(const bounded_string& name, dos_handle& handle) {
  return open_with(0x3C00, name, handle);
}

int create_new_handle(const bounded_string& name, dos_handle& handle) {
  return open_with(0x5B00, name, handle);
}

// The same calls for the far buffers: DOS moves the bytes to and from DS:DX,
// with DS the far segment for the call. (Apart from dos_call, so that a
// program without far buffers links none of the far service.)
namespace {

int far_dos_call(registers& r) {
  backend::clear_critical_error();
  if (!dos_far_service(&r, backend::far_segment())) {
    backend::clear_critical_error();
    return 0;
  }
  return backend::failure_code(r.ax);
}

constexpr std::uint16_t read_function = 0x3F00;
constexpr std::uint16_t write_function = 0x4000;

// Reads or writes count bytes at offset (of the far segment, or of the data
// segment), in moves DOS can take; done = bytes moved. A short read is the
// end of the file, a short write a full disk (29, a write fault). A write of
// 0 bytes is still made: it cuts the file at the current position.
int move_bytes(std::uint16_t function, dos_handle handle, std::uintptr_t offset, bool far, std::size_t count,
               std::size_t& done) {
  backend::check_break();
  done = 0;
  if (function == read_function && count == 0) return 0;
  do {
    const std::size_t take = count - done < largest_transfer ? count - done : largest_transfer;
    registers r;
    r.ax = function;
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(take);
    r.dx = static_cast<std::uint16_t>(offset + done);
    const int code = far ? far_dos_call(r) : dos_call(r);
    if (code != 0) return code;
    done += r.ax;
    if (r.ax < take) return function == write_function ? 29 : 0;
  } while (done < count);
  return 0;
}

}  // namespace

int read_handle(dos_handle handle, void* buffer, std::size_t count, std::size_t& done) {
#if defined(DOSSUITE_TEST_HOOKS)
  backend::hooks_block_read();
#endif
  return move_bytes(read_function, handle, offset_of(buffer), false, count, done);
}

int write_handle(dos_handle handle, const void* buffer, std::size_t count) {
  std::size_t done = 0;
  return move_bytes(write_function, handle, offset_of(buffer), false, count, done);
}

int read_handle(dos_handle handle, far_byte_ptr buffer, std::size_t count, std::size_t& done) {
#if defined(DOSSUITE_TEST_HOOKS)
  backend::hooks_block_read();
#endif
  return move_bytes(read_function, handle, buffer.offset(), true, count, done);
}

int write_handle(dos_handle handle, far_const_byte_ptr buffer, std::size_t count) {
  std::size_t done = 0;
  return move_bytes(write_function, handle, buffer.offset(), true, count, done);
}

int seek_handle(dos_handle handle, std::int32_t offset) {
  registers r;
  r.ax = 0x4201;
  r.bx = static_cast<std::uint16_t>(handle);
  const auto bits = static_cast<std::uint32_t>(offset);
  r.cx = static_cast<std::uint16_t>(bits >> 16);
  r.dx = static_cast<std::uint16_t>(bits & 0xFFFF);
  return dos_call(r);
}

int close_handle(dos_handle handle) {
  registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<std::uint16_t>(handle);
  return dos_call(r);
}

}  // namespace dos
