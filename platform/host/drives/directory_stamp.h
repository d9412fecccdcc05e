// What tells whether a directory is the one read before and unchanged since:
// its device, inode and modification time, taken from one host status.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace dos::host {

struct directory_stamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  timespec changed{};  // the modification time

  static directory_stamp of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), info.st_mtim};
  }
  // The same directory, and no change of its names since the stamp.
  bool matches(const struct stat& info) const {
    return device == info.st_dev && inode == info.st_ino && changed.tv_sec == info.st_mtim.tv_sec &&
           changed.tv_nsec == info.st_mtim.tv_nsec;
  }
  // A reading at that clock time came a tick after the last change: any
  // later change shows as another time (one in the very tick might not).
  bool changed_before(const timespec& reading) const {
    return changed.tv_sec < reading.tv_sec ||
           (changed.tv_sec == reading.tv_sec && changed.tv_nsec < reading.tv_nsec);
  }
};

}  // namespace dos::host
