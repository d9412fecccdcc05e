// DOS file handles over host descriptors. Every descriptor is close-on-exec,
// so started programs inherit none; special files are refused before they
// are opened, so nothing blocks on a FIFO or a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/host/drives.h"
#include "platform/host/errors.h"
#include "platform/host/machine.h"

namespace dos::host {

namespace {

// O_NONBLOCK keeps an open from waiting on a FIFO that replaced the file
// after it was checked; the check after the open catches it.
constexpr int open_flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int code_of(int host_errno) {
  return host_errno == ENOENT ? error_file_not_found : dos_code_from_errno(host_errno);
}

// Back to blocking reads and writes on an opened regular file.
void clear_nonblock(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool owner_may_write(const struct stat& info) {
  return (info.st_mode & S_IWUSR) != 0;
}

}  // namespace

int Drives::open_read_handle(const bounded_string& name, int& handle) {
  Place place;
  int code = locate(name, place);
  if (code != 0) return code;
  if (place.name.empty()) return error_access_denied;  // a directory
  if (!place.found) return error_file_not_found;
  const std::string path = place.host_file();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return code_of(errno);
  if (!S_ISREG(info.st_mode)) return error_access_denied;
  int fd = ::open(path.c_str(), O_RDONLY | open_flags);
  if (fd < 0) return code_of(errno);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return error_access_denied;
  }
  clear_nonblock(fd);
  handles_.insert(fd);
  handle = fd;
  return 0;
}

int Drives::create_handle(const bounded_string& name, bool only_new, int& handle) {
  Place place;
  int code = locate(name, place);
  if (code != 0) return code;
  if (place.name.empty()) return error_access_denied;  // a directory
  const std::string path = place.host_file();
  struct stat info {};
  bool exists = place.found && ::lstat(path.c_str(), &info) == 0;
  if (exists && only_new) return error_file_exists;
  int fd = -1;
  if (exists) {
    if (::stat(path.c_str(), &info) != 0) return code_of(errno);
    if (!S_ISREG(info.st_mode) || !owner_may_write(info)) return error_access_denied;
    fd = ::open(path.c_str(), O_RDWR | open_flags);
    if (fd < 0) return code_of(errno);
    // Emptied only once it is known to be a plain writable file.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !owner_may_write(info)) {
      ::close(fd);
      return error_access_denied;
    }
    if (::ftruncate(fd, 0) != 0) {
      int failure = errno;
      ::close(fd);
      return code_of(failure);
    }
  } else {
    struct stat directory {};
    if (::stat(place.directory.c_str(), &directory) != 0) return error_path_not_found;
    if (!owner_may_write(directory)) return error_access_denied;  // a read-only directory takes no new file
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | open_flags, 0666);
    if (fd < 0) return errno == EEXIST ? error_file_exists : code_of(errno);
    note_created(place.directory, place.name);
  }
  clear_nonblock(fd);
  handles_.insert(fd);
  handle = fd;
  return 0;
}

int Drives::read_handle(int handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (handles_.count(handle) == 0) return error_invalid_handle;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    check_break();
    ssize_t n = ::read(handle, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return dos_code_from_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int Drives::write_handle(int handle, const void* buffer, std::size_t count) {
  if (handles_.count(handle) == 0) return error_invalid_handle;
  if (count == 0) {
    off_t here = ::lseek(handle, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(handle, here) != 0) return dos_code_from_errno(errno);
    return 0;
  }
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    check_break();
    ssize_t n = ::write(handle, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return dos_code_from_errno(errno);
    }
    if (n == 0) return dos_code_from_errno(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int Drives::seek_handle(int handle, std::int64_t offset) {
  if (handles_.count(handle) == 0) return error_invalid_handle;
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_CUR) < 0) return dos_code_from_errno(errno);
  return 0;
}

int Drives::close_handle(int handle) {
  if (handles_.erase(handle) == 0) return error_invalid_handle;
  // The descriptor is gone whatever close says; a late write error still counts.
  if (::close(handle) != 0 && errno != EINTR) return dos_code_from_errno(errno);
  return 0;
}

}  // namespace dos::host

namespace dos {

int open_read_handle(const bounded_string& name, dos_handle& handle) {
  return host::machine().drives.open_read_handle(name, handle);
}

int create_handle(const bounded_string& name, dos_handle& handle) {
  return host::machine().drives.create_handle(name, false, handle);
}

int create_new_handle(const bounded_string& name, dos_handle& handle) {
  return host::machine().drives.create_handle(name, true, handle);
}

int read_handle(dos_handle handle, void* buffer, std::size_t count, std::size_t& done) {
  return host::machine().drives.read_handle(handle, buffer, count, done);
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
