// The host calls of system_calls.h.
#include "platform/host/system_calls.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace dos::host {

bool write_all(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size && fd >= 0) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, 100);
    } else {
      break;
    }
  }
  return done == size;
}

void install_signal(int number, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(number, &action, previous);
}

}  // namespace dos::host
