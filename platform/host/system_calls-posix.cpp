// The host calls of system_calls.h.
#include "platform/host/system_calls.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/outside_contact.h"

namespace dos::host {

bool write_all(int fd, const char* data, std::size_t size) {
  const outside_contact::exchange contact;
  std::size_t done = 0;
  // After a signal, a write waits only in poll, where a break is seen within
  // a fraction of a second; a pipe takes PIPE_BUF bytes whole once poll says
  // it has room.
  bool careful = false;
  while (done < size && fd >= 0) {
    std::size_t piece = size - done;
    const bool breaking = break_under_way();
    if (careful || breaking) {
      careful = true;
      pollfd wait{fd, POLLOUT, 0};
      // Under a break nothing waits: what the descriptor cannot take now is dropped.
      const int ready = ::poll(&wait, 1, breaking ? 0 : 100);
      if (ready == 0 && breaking) break;
      if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
      if (ready < 0) break;
      piece = std::min<std::size_t>(piece, PIPE_BUF);
    }
    const ssize_t n = ::write(fd, data + done, piece);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      // Short only when a signal interrupted it (or the descriptor is full).
      if (static_cast<std::size_t>(n) < piece) careful = true;
    } else if (n < 0 && errno == EINTR) {
      careful = true;
    } else if (n < 0 && errno == EAGAIN) {
      if (breaking) break;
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
