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
  std::int64_t changed_s = 0;
  std::int64_t changed_ns = 0;

  static directory_stamp of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  }
  // The same directory, and no change of its names since the stamp.
  bool matches(const struct stat& info) const { return *this == of(info); }
  // A reading at that clock time came a tick after the last change: any
  // later change shows as another time (one in the very tick might not).
  bool changed_before(const timespec& reading) const {
    return changed_s < reading.tv_sec || (changed_s == reading.tv_sec && changed_ns < reading.tv_nsec);
  }
  bool operator==(const directory_stamp&) const = default;
};

}  // namespace dos::host
