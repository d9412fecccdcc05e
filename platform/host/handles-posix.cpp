// DOS file handles over host descriptors. Every descriptor is close-on-exec,
// so started programs inherit none; special files are refused before they
// are opened, so nothing blocks on a FIFO or a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/dos.h"
#include "platform/host/drives.h"
#include "platform/host/errors.h"
#include "platform/host/machine.h"

namespace dos::host {

namespace {

// O_NONBLOCK keeps an open from waiting on a FIFO that replaced the file
// after it was checked; the check after the open catches it.
constexpr int open_flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Back to blocking reads and writes on an opened regular file: O_NONBLOCK
// is the only status flag these opens set.
void clear_nonblock(int fd) {
  ::fcntl(fd, F_SETFL, 0);
}

bool owner_may_write(mode_t mode) {
  return (mode & S_IWUSR) != 0;
}

}  // namespace

int drive_layer::adopt_read_fd(int fd, bool on_disk, int& handle) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return error_access_denied;
  }
  if (!on_disk) clear_nonblock(fd);
  // The end of the file is known from its length only where that is real.
  const bool size_is_real = on_disk || on_disk_file_system(fd);
  if (const int code = hold_handle(fd, false, static_cast<std::uint64_t>(info.st_size), size_is_real);
      code != 0)
    return code;
  handle = fd;
  return 0;
}

int drive_layer::hold_handle(int fd, bool writable, std::uint64_t size, bool size_is_real) {
  std::unique_ptr<handle_file> file(new (std::nothrow) handle_file(fd, writable, size, size_is_real));
  if (file == nullptr) {
    ::close(fd);
    return error_no_memory;
  }
  try {
    handles_.emplace(fd, std::move(file));
  } catch (const std::bad_alloc&) {
    return error_no_memory;  // the handle, wherever it was left, closes the descriptor as it goes
  }
  return 0;
}

int drive_layer::open_listed_file(const host_place& place, int& handle) {
  // Not through a link: one that took the file's place is looked up afresh.
  const int flags = O_RDONLY | open_flags | O_NOFOLLOW;
  int fd = place.listed_directory >= 0 ? ::openat(place.listed_directory, place.name.c_str(), flags)
                                       : ::open(place.host_file().c_str(), flags);
  if (fd < 0) return error_path_not_found;
  return adopt_read_fd(fd, place.listed_on_disk, handle);
}

int drive_layer::open_read_handle(const bounded_string& name, int& handle) {
  flush_handles();  // the file may be one this program is writing
  host_place place;
  int code = locate(name, place, resolve::for_open);
  if (code != 0) return code;
  if (place.listed_file) {
    // Read ahead, and still the file the name stands for: held as it was read.
    if (read_ahead::file_read early; ahead_.take(place.listed_directory, place.name, early)) {
      code = hold_handle(early.fd, false, static_cast<std::uint64_t>(early.info.st_size));
      if (code == 0) handles_[early.fd]->take_first_bytes(std::move(early.bytes), early.size);
      if (code == 0) handle = early.fd;
      return code;
    }
    // Listed as a plain file a moment ago: opened as one, or looked up afresh.
    code = open_listed_file(place, handle);
    if (code != error_path_not_found) return code;
    code = locate(name, place);
    if (code != 0) return code;
  }
  struct stat info {};
  code = entry_of(place, info);
  if (code != 0) return code;
  if (!S_ISREG(info.st_mode)) return error_access_denied;
  const std::string path = place.host_file();
  int fd = ::open(path.c_str(), O_RDONLY | open_flags);
  if (fd < 0) return dos_code_from_errno(errno);
  return adopt_read_fd(fd, false, handle);
}

int drive_layer::create_handle(const bounded_string& name, bool only_new, int& handle) {
  flush_handles();
  host_place place;
  int code = locate(name, place);
  if (code != 0) return code;
  if (place.name.empty()) return error_access_denied;  // a directory
  const std::string path = place.host_file();
  struct stat info {};
  bool exists = place.found && ::lstat(path.c_str(), &info) == 0;
  if (exists && only_new) return error_file_exists;
  int fd = -1;
  if (exists) {
    if (::stat(path.c_str(), &info) != 0) return dos_code_from_errno(errno);
    if (!S_ISREG(info.st_mode) || !owner_may_write(info.st_mode)) return error_access_denied;
    fd = ::open(path.c_str(), O_RDWR | open_flags);
    if (fd < 0) return dos_code_from_errno(errno);
    // Emptied only once it is known to be a plain writable file.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !owner_may_write(info.st_mode)) {
      ::close(fd);
      return error_access_denied;
    }
    if (::ftruncate(fd, 0) != 0) {
      int failure = errno;
      ::close(fd);
      return dos_code_from_errno(failure);
    }
    clear_nonblock(fd);
  } else {
    // A read-only directory takes no new file.
    if (!owner_may_write(place.directory_mode)) return error_access_denied;
    // O_EXCL makes a new plain file or fails, so nothing can block here.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return dos_code_from_errno(errno);
  }
  code = hold_handle(fd, true, 0);
  if (code == 0) {
    try {
      written_directories_[fd] = place.directory;
    } catch (const std::bad_alloc&) {
      written_directories_.erase(fd);
      handles_.erase(fd);
      code = error_no_memory;
    }
  }
  if (code != 0) {
    // No memory to hold it: a file made a moment ago goes again.
    if (!exists) ::unlink(path.c_str());
    return code;
  }
  if (!exists) note_created(place.directory, place.name);
  // The directory's kept listing goes; while the file is open none is kept
  // (list_directory), so its writes and its close need no note of their own.
  note_written(place.directory);
  handle = fd;
  return 0;
}

handle_file* drive_layer::held_handle(int handle) {
  auto known = handles_.find(handle);
  return known == handles_.end() ? nullptr : known->second.get();
}

int drive_layer::read_handle(int handle, void* buffer, std::size_t count, std::size_t& done,
                             void (*before_wait)()) {
  done = 0;
  handle_file* file = held_handle(handle);
  return file == nullptr ? error_invalid_handle : file->read(buffer, count, done, before_wait);
}

int drive_layer::write_handle(int handle, const void* buffer, std::size_t count) {
  handle_file* file = held_handle(handle);
  if (file == nullptr) return error_invalid_handle;
  return count == 0 ? file->cut() : file->write(buffer, count);
}

int drive_layer::seek_handle(int handle, std::int64_t offset) {
  handle_file* file = held_handle(handle);
  return file == nullptr ? error_invalid_handle : file->seek(offset);
}

int drive_layer::close_handle(int handle) {
  auto known = handles_.find(handle);
  if (known == handles_.end()) return error_invalid_handle;
  const int code = known->second->close();
  handles_.erase(known);
  written_directories_.erase(handle);
  return code;
}

void drive_layer::flush_handles() {
  probe_run_directory_.clear();  // what follows may change names: the next probe looks again
  for (auto& [number, file] : handles_) file->flush_now();
}

}  // namespace dos::host

namespace dos {

// The steps before a descriptor is open need memory for paths: when it runs
// out, the open fails with 8 and nothing is left open.
int open_read_handle(const bounded_string& name, dos_handle& handle) try {
  return host::machine().drives.open_read_handle(name, handle);
} catch (const std::bad_alloc&) {
  return error_no_memory;
}

int create_handle(const bounded_string& name, dos_handle& handle) try {
  return host::machine().drives.create_handle(name, false, handle);
} catch (const std::bad_alloc&) {
  return error_no_memory;
}

int create_new_handle(const bounded_string& name, dos_handle& handle) try {
  return host::machine().drives.create_handle(name, true, handle);
} catch (const std::bad_alloc&) {
  return error_no_memory;
}

int read_handle(dos_handle handle, void* buffer, std::size_t count, std::size_t& done) {
  // What is shown so far stays visible while the disk works: on a terminal
  // before every read, off one before a read that has to wait for the disk.
  return host::machine().drives.read_handle(handle, buffer, count, done, host::flush_before_wait());
}

int write_handle(dos_handle handle, const void* buffer, std::size_t count) {
  return host::machine().drives.write_handle(handle, buffer, count);
}

int seek_handle(dos_handle handle, std::int32_t offset) {
  return host::machine().drives.seek_handle(handle, offset);
}

int close_handle(dos_handle handle) {
  return host::machine().drives.close_handle(handle);
}

}  // namespace dos
