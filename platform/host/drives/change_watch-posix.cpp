// Directory watches over inotify.
#include "platform/host/drives/change_watch.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>

#include "platform/host/outside_contact.h"

namespace dos::host {

namespace {

// Whatever could make a listing or a file read ahead differ from what the
// program's own call would find: names made, removed or moved, contents and
// status changed, the directory itself moved or removed.
constexpr std::uint32_t watched_changes = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                          IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                          IN_MOVE_SELF | IN_ONLYDIR;

// Directory descriptors left to close at the next watch, at most.
constexpr std::size_t most_closing = 64;

}  // namespace

change_watch::change_watch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  // Whether reports wait is asked of an epoll set that holds the reports'
  // descriptor: the host marks it ready as it queues a report, and telling
  // that costs it less than counting the bytes queued.
  if (fd_ < 0) return;
  ready_ = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event wanted{};
  wanted.events = EPOLLIN;
  if (ready_ >= 0 && ::epoll_ctl(ready_, EPOLL_CTL_ADD, fd_, &wanted) != 0) {
    ::close(ready_);
    ready_ = -1;
  }
}

change_watch::~change_watch() {
  for (const int directory_fd : closing_) ::close(directory_fd);
  if (ready_ >= 0) ::close(ready_);
  if (fd_ >= 0) ::close(fd_);
}

int change_watch::watch(int directory_fd) {
  if (fd_ < 0 || directory_fd < 0) return -1;
  // The open directory itself, whatever its path names by now.
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", directory_fd);
  // The host calls go without the lock, which the program's thread takes
  // for every file it is handed: ending a watch can keep the host busy.
  end_released();
  const int number = ::inotify_add_watch(fd_, path, watched_changes);
  if (number < 0) return -1;
  const std::lock_guard<std::mutex> held(lock_);
  try {
    ++users_[number];
  } catch (const std::bad_alloc&) {
    if (users_.find(number) == users_.end()) ::inotify_rm_watch(fd_, number);
    return -1;
  }
  return number;
}

void change_watch::release(int number, int directory_fd) {
  {
    const std::lock_guard<std::mutex> held(lock_);
    // A few wait at most: beyond them the caller closes its own.
    if (directory_fd >= 0 && closing_.size() < most_closing) {
      try {
        closing_.push_back(directory_fd);
        directory_fd = -1;
      } catch (const std::bad_alloc&) {
        // Closed here.
      }
    }
    release_locked(number);
  }
  if (directory_fd >= 0) ::close(directory_fd);
}

void change_watch::release_locked(int number) {
  if (number < 0) return;
  auto user = users_.find(number);
  if (user == users_.end() || --user->second > 0) return;
  users_.erase(user);
  changed_.erase(number);
  try {
    released_.push_back(number);
  } catch (const std::bad_alloc&) {
    ::inotify_rm_watch(fd_, number);
  }
}

void change_watch::end_released() {
  std::vector<int> ending;
  std::vector<int> closing;
  {
    const std::lock_guard<std::mutex> held(lock_);
    ending.swap(released_);
    closing.swap(closing_);
    // A watch taken up again meanwhile (the host gives the same number for
    // the same directory) stays.
    std::erase_if(ending, [this](int number) { return users_.find(number) != users_.end(); });
  }
  // One taken up again between the look and its end is ended all the same:
  // the host reports that end under its number, which counts as a change.
  for (const int number : ending) ::inotify_rm_watch(fd_, number);
  for (const int directory_fd : closing) ::close(directory_fd);
}

bool change_watch::changed_after(int number, std::uint64_t read_as_of) {
  if (number < 0) return true;
  if (read_as_of >= looked_ || outside_contact::count() != contacts_at_look_) look();
  return noted(number);
}

void change_watch::look() {
  // Numbered before the host is asked: a reading that ended before the
  // number was read ended before the look.
  looked_ = looks_.fetch_add(1) + 1;
  take_reports();
  contacts_at_look_ = outside_contact::count();
}

bool change_watch::noted(int number) {
  const std::lock_guard<std::mutex> held(lock_);
  return changed_.find(number) != changed_.end() || users_.find(number) == users_.end();
}

void change_watch::take_reports() {
  // Asked first whether any waits: the question costs the host less than a
  // read that finds nothing.
  if (ready_ >= 0) {
    if (epoll_event event{}; ::epoll_wait(ready_, &event, 1, 0) == 0) return;
  } else if (int waiting = 0; ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0) {
    return;
  }
  alignas(inotify_event) char reports[4096];
  while (true) {
    const ssize_t got = ::read(fd_, reports, sizeof reports);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    const std::lock_guard<std::mutex> held(lock_);
    for (ssize_t at = 0; at < got;) {
      const auto* report = reinterpret_cast<const inotify_event*>(reports + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + report->len);
      try {
        if ((report->mask & IN_Q_OVERFLOW) != 0) {
          // Reports were lost: every watch may have missed a change.
          for (const auto& [number, users] : users_) changed_.insert(number);
        } else if (users_.find(report->wd) != users_.end()) {
          changed_.insert(report->wd);
        }
      } catch (const std::bad_alloc&) {
        // No room to note it: the watches are forgotten, so that nothing
        // under them is trusted (they end with the reports' descriptor).
        users_.clear();
      }
    }
  }
}

}  // namespace dos::host
