// The log files of the test interface: opened for appending, never waited
// for, and a one-line reason in the programs' language when they cannot be.
#include "platform/host/console/logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dos::host {

namespace {

// Why a file cannot be opened, in the programs' language.
std::string reason(int number) {
  switch (number) {
    case ENOENT:
      return "file o direttorio inesistente";
    case ENOTDIR:
      return "una parte del percorso non è un direttorio";
    case EACCES:
    case EPERM:
      return "accesso negato";
    case EISDIR:
      return "è un direttorio";
    case EROFS:
      return "disco in sola lettura";
    case ENOSPC:
      return "disco pieno";
    default:
      return "errore " + std::to_string(number);
  }
}

}  // namespace

int open_log(const std::string& path) {
  // Never waits: a FIFO without a reader (or a device) would hold the start.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    if (errno == ENXIO) errno = 0;  // a FIFO that nobody reads
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = 0;
    return -1;
  }
  return fd;
}

int open_checked_log(const std::string& setting, const std::string& path, std::string& error) {
  const int fd = open_log(path);
  if (fd >= 0) return fd;
  error = setting + ": impossibile scrivere " + path + ": " +
          (errno == 0 ? std::string("non è un file normale") : reason(errno));
  return -1;
}

}  // namespace dos::host
