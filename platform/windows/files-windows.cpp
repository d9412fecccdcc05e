// Directory search, paths, drives and file handles on Windows. Names reach
// the programs in the console's OEM code page; a long name with a character
// that code page lacks comes as its 8.3 short name, which opens the same file.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/windows/machine-windows.h"

namespace dos {

namespace {

// ---- Directory search: each search reads its directory at once and keeps
// the entries that its mask selects, in name order, so that every run sees
// the same order, whatever the file system's own.

struct found_entry {
  std::uint8_t attribute;
  std::uint32_t time;
  file_size size;
  std::string name;
  std::string folded;
};

struct listing {
  std::vector<found_entry> entries;
  std::size_t next = 0;
};

std::vector<std::unique_ptr<listing>> searches;

std::string folded_of(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = upper_case(c);
  return out;
}

// The name a program gets: the long one when the code page holds it, else
// the short one.
std::string shown_name_of(const WIN32_FIND_DATAW& data) {
  bool lossless = true;
  std::string name = win::oem_of(data.cFileName, lossless);
  if ((!lossless || name.size() > bounded_string::capacity) && data.cAlternateFileName[0] != L'\0') {
    name = win::oem_of(data.cAlternateFileName, lossless);
  }
  return name;
}

std::uint32_t dos_time_of(const FILETIME& written) {
  FILETIME local{};
  WORD date = 0;
  WORD time = 0;
  if (FileTimeToLocalFileTime(&written, &local) == FALSE ||
      FileTimeToDosDateTime(&local, &date, &time) == FALSE) {
    return 0;
  }
  return static_cast<std::uint32_t>(date) << 16 | time;
}

// Plain files always; hidden, system and directory entries when the mask has their bit.
bool selected(std::uint8_t attribute, std::uint8_t mask) {
  const std::uint8_t special = attribute & (attr_hidden | attr_system | attr_directory);
  return (special & ~mask) == 0;
}

bool dot_entry(const std::string& name) {
  return name == "." || name == "..";
}

void end_search(dir_entry& entry) {
  if (entry.search >= 0 && static_cast<std::size_t>(entry.search) < searches.size()) {
    searches[static_cast<std::size_t>(entry.search)].reset();
  }
  entry.search = no_search;
}

void hand_out(dir_entry& entry) {
  listing& list = *searches[static_cast<std::size_t>(entry.search)];
  if (list.next >= list.entries.size()) {
    end_search(entry);
    dos_error = error_no_more_files;
    return;
  }
  const found_entry& found = list.entries[list.next++];
  entry.attribute = found.attribute;
  entry.time = found.time;
  entry.size = found.size;
  entry.name = win::bounded_of(found.name);
  dos_error = 0;
}

}  // namespace

dir_entry::~dir_entry() {
  end_search(*this);
}

void find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry) {
  win::check_break();
  win::flush_output();
  end_search(entry);
  if (pattern.was_cut()) {
    dos_error = error_path_not_found;
    return;
  }
  WIN32_FIND_DATAW data{};
  const std::wstring wide = win::wide_of(pattern);
  HANDLE find = FindFirstFileExW(wide.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    dos_error = error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES
                    ? error_no_more_files
                    : win::dos_code_of_directory(error);
    return;
  }
  auto list = std::make_unique<listing>();
  do {
    const DWORD attributes = data.dwFileAttributes;
    // A link to a directory is left out, so that no walk loops or leaves its tree.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      continue;
    const auto attribute = static_cast<std::uint8_t>(attributes & 0x37);
    if (!selected(attribute, mask)) continue;
    found_entry found{attribute, dos_time_of(data.ftLastWriteTime), 0, shown_name_of(data), {}};
    if ((attribute & attr_directory) == 0) {
      found.size = static_cast<file_size>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    }
    found.folded = folded_of(found.name);
    list->entries.push_back(std::move(found));
  } while (FindNextFileW(find, &data) != FALSE);
  FindClose(find);
  std::sort(list->entries.begin(), list->entries.end(), [](const found_entry& a, const found_entry& b) {
    if (dot_entry(a.name) != dot_entry(b.name)) return dot_entry(a.name);
    if (a.folded != b.folded) return a.folded < b.folded;
    return a.name < b.name;
  });
  std::size_t slot = 0;
  while (slot < searches.size() && searches[slot] != nullptr) ++slot;
  if (slot == searches.size()) searches.emplace_back();
  searches[slot] = std::move(list);
  entry.search = static_cast<search_state>(slot);
  hand_out(entry);
}

void find_next(dir_entry& entry) {
  win::check_break();
  if (entry.search == no_search) {
    dos_error = error_no_more_files;
    return;
  }
  hand_out(entry);
}

// ---- Paths and drives.

namespace {

bool separator(char c) {
  return c == '\\' || c == '/';
}

// A drive letter that names a drive of this machine.
bool drive_exists(char letter) {
  const char upper = upper_case(letter);
  if (upper < 'A' || upper > 'Z') return false;
  if ((GetLogicalDrives() >> (upper - 'A') & 1U) == 0) return false;
  // A letter whose root Windows cannot name (a mapping that has gone) is no drive.
  const wchar_t root[4] = {static_cast<wchar_t>(upper), L':', L'\\', L'\0'};
  const UINT type = GetDriveTypeW(root);
  return type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN;
}

bounded_string from_wide(const std::wstring& wide) {
  bool lossless = true;
  return win::bounded_of(win::oem_of(wide.c_str(), lossless));
}

std::wstring current_directory() {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  return n == 0 || n >= MAX_PATH * 4 ? std::wstring() : std::wstring(buffer, n);
}

// The full form of a path through Windows's own rules (a drive's current
// directory, "." and ".."); empty when Windows refuses it.
std::wstring full_path(const std::wstring& path) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
  return n == 0 || n >= MAX_PATH * 4 ? std::wstring() : std::wstring(buffer, n);
}

}  // namespace

void split_path(const bounded_string& path, bounded_string& directory, bounded_string& name,
                bounded_string& extension) {
  std::size_t name_from = path.size();
  while (name_from > 0 && !separator(path[name_from - 1]) && path[name_from - 1] != ':') --name_from;
  std::size_t dot = name_from;
  while (dot < path.size() && path[dot] != '.') ++dot;
  directory.clear();
  for (std::size_t i = 0; i < name_from; ++i) directory.append(path[i] == '/' ? '\\' : path[i]);
  name = path.substr(name_from, dot - name_from);
  extension = path.substr(dot);
  if (!path.was_cut()) return;
  directory.mark_cut();
  name.mark_cut();
  extension.mark_cut();
}

bounded_string expand_path(const bounded_string& path) {
  if (path.was_cut()) {
    bounded_string refused = path;
    refused.mark_cut();
    return refused;
  }
  const std::wstring full = full_path(path.empty() ? std::wstring(L".") : win::wide_of(path));
  bounded_string out = from_wide(full);
  for (std::size_t i = 0; i < out.size(); ++i) out.set(i, upper_case(out[i]));
  return out;
}

bounded_string search_path_list(const bounded_string& name, const bounded_string& list) {
  auto is_file = [](const bounded_string& candidate) {
    if (candidate.was_cut()) return false;
    const DWORD attributes = GetFileAttributesW(win::wide_of(candidate).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  };
  if (is_file(name)) return name;
  std::size_t at = 0;
  while (at <= list.size() && !list.empty()) {
    std::size_t end = at;
    while (end < list.size() && list[end] != ';') ++end;
    if (end == list.size() && at == end) break;  // nothing after the last ";"
    bounded_string candidate = list.substr(at, end - at);
    if (list.was_cut()) candidate.mark_cut();
    if (candidate.empty() || (!separator(candidate.back()) && candidate.back() != ':')) candidate += '\\';
    candidate += name;
    if (is_file(candidate)) return candidate;
    at = end + 1;
  }
  return {};
}

bounded_string current_dir(int drive) {
  const std::wstring here = current_directory();
  const wchar_t current_letter = here.size() >= 2 && here[1] == L':' ? here[0] : L'\0';
  if (drive == 0 || (current_letter != L'\0' &&
                     static_cast<int>(upper_case(static_cast<char>(current_letter)) - 'A' + 1) == drive)) {
    return from_wide(here);
  }
  const char letter = static_cast<char>('A' + drive - 1);
  bounded_string root;
  root.append(letter);
  root.append(":\\");
  if (drive < 1 || drive > 26 || !drive_exists(letter)) return root;
  // Windows keeps the other drives' current directories for cmd.exe in "=X:".
  const wchar_t named[3] = {static_cast<wchar_t>(letter), L':', L'\0'};
  const std::wstring full = full_path(named);
  return full.empty() ? root : from_wide(full);
}

void change_dir(const bounded_string& path) {
  win::check_break();
  if (path.was_cut()) {
    win::set_pending(error_path_not_found);
    return;
  }
  std::size_t rest = 0;
  if (path.size() >= 2 && path[1] == ':') {
    rest = 2;
    const char letter = upper_case(path[0]);
    if (!drive_exists(letter)) {
      win::set_pending(error_invalid_drive);
      return;
    }
    const std::wstring here = current_directory();
    if (here.size() < 2 || upper_case(static_cast<char>(here[0])) != letter) {
      // The drive left keeps its directory for a later return, as cmd.exe keeps it.
      if (here.size() >= 2 && here[1] == L':') {
        const wchar_t variable[4] = {L'=', static_cast<wchar_t>(upper_case(static_cast<char>(here[0]))), L':',
                                     L'\0'};
        SetEnvironmentVariableW(variable, here.c_str());
      }
      const wchar_t named[3] = {static_cast<wchar_t>(letter), L':', L'\0'};
      std::wstring target = full_path(named);
      if (SetCurrentDirectoryW(target.c_str()) == FALSE) {
        // A directory that has gone: the drive's root.
        const wchar_t root[4] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        if (SetCurrentDirectoryW(root) == FALSE) {
          win::set_pending(win::dos_code_of_directory(GetLastError()));
          return;
        }
      }
    }
  }
  if (rest == path.size()) return;
  if (SetCurrentDirectoryW(win::wide_of(path).c_str()) == FALSE) {
    win::set_pending(win::dos_code_of_directory(GetLastError()));
  }
}

// ---- The presence test, and what a name is.

void open_file(dos_file& file, const bounded_string& name) {
  win::check_break();
  file.open = false;
  if (name.was_cut()) {
    win::set_pending(error_path_not_found);
    return;
  }
  // Attributes only: a program that runs, or that another user owns, is present.
  const DWORD attributes = GetFileAttributesW(win::wide_of(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    win::set_pending(win::dos_code_of(GetLastError()));
    return;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    win::set_pending(error_access_denied);
    return;
  }
  file.open = true;
}

void close_file(dos_file& file) {
  if (!file.open) {
    win::set_pending(error_invalid_handle);
    return;
  }
  file.open = false;
}

int name_status(const bounded_string& name) {
  if (name.was_cut()) return error_path_not_found;
  const DWORD attributes = GetFileAttributesW(win::wide_of(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES ? 0 : win::dos_code_of(GetLastError());
}

namespace {

// What tells a file from every other: its volume and its identity on it,
// with its size for when the volume cannot be told.
struct file_identity {
  FILE_ID_INFO id{};
  LONGLONG size = -1;
};

// Asks for no access right of its own, so it holds for a handle opened for
// writing only (a redirection's), and for Wine's handles of Unix descriptors.
bool identity_of(HANDLE file, file_identity& out) {
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(file, FileIdInfo, &out.id, sizeof out.id) == FALSE) return false;
  if (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) != FALSE) {
    out.size = standard.EndOfFile.QuadPart;
  }
  return true;
}

bool same_file(const file_identity& a, const file_identity& b) {
  if (std::memcmp(a.id.FileId.Identifier, b.id.FileId.Identifier, sizeof a.id.FileId.Identifier) != 0) {
    return false;
  }
  if (a.id.VolumeSerialNumber == b.id.VolumeSerialNumber) return true;
  // Wine knows no volume for a descriptor it was given: the size must agree then.
  const bool unknown = a.id.VolumeSerialNumber == 0 || b.id.VolumeSerialNumber == 0;
  return unknown && a.size >= 0 && a.size == b.size;
}

}  // namespace

bool is_own_output(const bounded_string& name) {
  if (name.was_cut()) return false;
  win::flush_output();
  HANDLE file =
      CreateFileW(win::wide_of(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  file_identity named;
  const bool known = identity_of(file, named);
  CloseHandle(file);
  if (!known) return false;
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE own = GetStdHandle(which);
    file_identity written;
    if (own == nullptr || own == INVALID_HANDLE_VALUE || GetFileType(own) != FILE_TYPE_DISK) continue;
    if (identity_of(own, written) && same_file(named, written)) return true;
  }
  return false;
}

// ---- File handles: a table of Windows handles; never a share mode that
// keeps other programs out of a file.

namespace {

constexpr std::size_t handle_slots = 32;
constexpr dos_handle first_handle = 5;  // above DOS's five standard handles
HANDLE handles[handle_slots] = {};
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(dos_handle handle) {
  const int slot = handle - first_handle;
  if (slot < 0 || static_cast<std::size_t>(slot) >= handle_slots) return nullptr;
  return handles[slot];
}

int open_with(const bounded_string& name, DWORD access, DWORD disposition, dos_handle& handle) {
  win::flush_output();
  if (name.was_cut()) return error_path_not_found;
  std::size_t slot = 0;
  while (slot < handle_slots && handles[slot] != nullptr) ++slot;
  if (slot == handle_slots) return 4;  // too many open files
  HANDLE file = CreateFileW(win::wide_of(name).c_str(), access, share_all, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return win::dos_code_of(GetLastError());
  // A device (CON, NUL, AUX) is no file: it would wait or never end.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return error_file_not_found;
  }
  handles[slot] = file;
  handle = first_handle + static_cast<dos_handle>(slot);
  return 0;
}

}  // namespace

int open_read_handle(const bounded_string& name, dos_handle& handle) {
  return open_with(name, GENERIC_READ, OPEN_EXISTING, handle);
}

int create_handle(const bounded_string& name, dos_handle& handle) {
  return open_with(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, handle);
}

int create_new_handle(const bounded_string& name, dos_handle& handle) {
  return open_with(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, handle);
}

int read_handle(dos_handle handle, void* buffer, std::size_t count, std::size_t& done) {
  win::check_break();
  win::flush_output();
  done = 0;
  HANDLE file = handle_of(handle);
  if (file == nullptr) return error_invalid_handle;
  DWORD got = 0;
  if (ReadFile(file, buffer, static_cast<DWORD>(count), &got, nullptr) == FALSE) {
    return win::dos_code_of(GetLastError());
  }
  done = got;
  return 0;
}

int write_handle(dos_handle handle, const void* buffer, std::size_t count) {
  HANDLE file = handle_of(handle);
  if (file == nullptr) return error_invalid_handle;
  if (count == 0) return SetEndOfFile(file) != FALSE ? 0 : win::dos_code_of(GetLastError());
  const auto* bytes = static_cast<const char*>(buffer);
  while (count > 0) {
    DWORD written = 0;
    if (WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) == FALSE) {
      return win::dos_code_of(GetLastError());
    }
    if (written == 0) return 29;  // a disk that takes nothing more: a write fault
    bytes += written;
    count -= written;
  }
  return 0;
}

int seek_handle(dos_handle handle, std::int32_t offset) {
  HANDLE file = handle_of(handle);
  if (file == nullptr) return error_invalid_handle;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  return SetFilePointerEx(file, distance, nullptr, FILE_CURRENT) != FALSE ? 0
                                                                          : win::dos_code_of(GetLastError());
}

int close_handle(dos_handle handle) {
  HANDLE file = handle_of(handle);
  if (file == nullptr) return error_invalid_handle;
  handles[handle - first_handle] = nullptr;
  return CloseHandle(file) != FALSE ? 0 : win::dos_code_of(GetLastError());
}

}  // namespace dos
