// File handles over host descriptors.
#include "platform/host/drives/handle_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "platform/dos.h"
#include "platform/host/drives/file_system.h"
#include "platform/host/drives/path_resolver.h"
#include "platform/host/errors.h"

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

int handle_table::adopt_read_fd(int fd, bool on_disk, int& handle) {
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

int handle_table::hold_handle(int fd, bool writable, std::uint64_t size, bool size_is_real, int number) {
  if (!spare_.empty()) {
    // Closed, it holds nothing: made afresh in its place.
    handle_file* const reused = spare_.mapped().get();
    std::destroy_at(reused);
    std::construct_at(reused, fd, writable, size, size_is_real);
    spare_.key() = number < 0 ? fd : number;
    try {
      handles_.insert(std::move(spare_));
    } catch (const std::bad_alloc&) {
      (void)spare_.mapped()->close();  // the descriptor goes as without the spare; nothing was written
      return error_no_memory;
    }
    return 0;
  }
  std::unique_ptr<handle_file> file(new (std::nothrow) handle_file(fd, writable, size, size_is_real));
  if (file == nullptr) {
    if (fd >= 0) ::close(fd);
    return error_no_memory;
  }
  try {
    handles_.emplace(number < 0 ? fd : number, std::move(file));
  } catch (const std::bad_alloc&) {
    return error_no_memory;  // the handle, wherever it was left, closes the descriptor as it goes
  }
  return 0;
}

int handle_table::open_listed(const host_place& place, int& handle) {
  // Not through a link: one that took the file's place is looked up afresh.
  const int flags = O_RDONLY | open_flags | O_NOFOLLOW;
  const int directory = place.listing != nullptr ? place.listing->fd : -1;
  int fd = directory >= 0 ? ::openat(directory, place.name.c_str(), flags)
                          : ::open(place.host_file().c_str(), flags);
  if (fd < 0) return error_path_not_found;
  return adopt_read_fd(fd, place.listing != nullptr && place.listing->on_disk, handle);
}

int handle_table::hold_read_ahead(read_ahead::file_read& early, int& handle) {
  // A file read whole was closed by the read-ahead: its handle is a number
  // no descriptor can have.
  int number = early.fd;
  if (number < 0) {
    do {
      number = next_memory_handle_;
      next_memory_handle_ = next_memory_handle_ == last_memory_handle ? first_memory_handle : number + 1;
    } while (handles_.find(number) != handles_.end());
  }
  // The read-ahead engages only on listings of disk file systems, whose
  // lengths are real.
  const int code = hold_handle(early.fd, false, early.length, true, number);
  if (code != 0) return code;
  handles_[number]->take_first_bytes(std::move(early.bytes), early.size, early.blocks, early.taken_for);
  handle = number;
  return 0;
}

int handle_table::open_found(const host_place& place, int& handle) {
  struct stat info {};
  int code = entry_of(place, info);
  if (code != 0) return code;
  if (!S_ISREG(info.st_mode)) return error_access_denied;
  const std::string path = place.host_file();
  int fd = ::open(path.c_str(), O_RDONLY | open_flags);
  if (fd < 0) return dos_code_from_errno(errno);
  return adopt_read_fd(fd, false, handle);
}

int handle_table::create(const host_place& place, bool only_new, int& handle, bool& created) {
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
  if (const int code = hold_handle(fd, true, 0); code != 0) {
    // No memory to hold it: a file made a moment ago goes again.
    if (!exists) ::unlink(path.c_str());
    return code;
  }
  created = !exists;
  handle = fd;
  return 0;
}

handle_file* handle_table::held_handle(int handle) {
  auto known = handles_.find(handle);
  return known == handles_.end() ? nullptr : known->second.get();
}

int handle_table::read(int handle, void* buffer, std::size_t count, std::size_t& done,
                       void (*before_wait)()) {
  done = 0;
  handle_file* file = held_handle(handle);
  return file == nullptr ? error_invalid_handle : file->read(buffer, count, done, before_wait);
}

int handle_table::write(int handle, const void* buffer, std::size_t count) {
  handle_file* file = held_handle(handle);
  if (file == nullptr) return error_invalid_handle;
  return count == 0 ? file->cut() : file->write(buffer, count);
}

int handle_table::seek(int handle, std::int64_t offset) {
  handle_file* file = held_handle(handle);
  return file == nullptr ? error_invalid_handle : file->seek(offset);
}

int handle_table::close(int handle) {
  auto known = handles_.find(handle);
  if (known == handles_.end()) return error_invalid_handle;
  const int code = known->second->close();
  spare_ = handles_.extract(known);
  return code;
}

void handle_table::flush_all() {
  for (auto& [number, file] : handles_) file->flush_now();
}

}  // namespace dos::host
