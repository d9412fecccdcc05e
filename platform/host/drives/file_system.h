// What kind of file system holds a file or directory, where the drive parts
// need to know it.
#pragma once

#include <string>

namespace dos::host {

// What holds a file: a file system on a disk, or one in memory (tmpfs,
// ramfs), whose plain files both have their real length and read alike with
// O_NONBLOCK or without (unlike /proc, FUSE or a network file system, the
// others); in memory a read never waits for a disk, and the host has no
// read that says so (RWF_NOWAIT is refused).
enum class file_system_kind { other, disk, memory };
file_system_kind file_system_of(int fd);

// On a disk or in memory (see file_system_kind).
inline bool on_disk_file_system(int fd) {
  return file_system_of(fd) != file_system_kind::other;
}

// A file system on which the host reports the changes of every program:
// a network or user-space one reports only those made on this machine.
bool reports_every_change(const std::string& directory);

}  // namespace dos::host
