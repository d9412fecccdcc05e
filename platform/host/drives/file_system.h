// What kind of file system holds a file or directory, where the drive parts
// need to know it.
#pragma once

#include <string>

namespace dos::host {

// A file system on a disk (or in memory): its plain files have their real
// length, and read alike with O_NONBLOCK or without (unlike /proc, FUSE or a
// network file system).
bool on_disk_file_system(int fd);

// A file system in memory (tmpfs, ramfs): a read never waits for a disk,
// and the host has no read that says so (RWF_NOWAIT is refused).
bool memory_file_system(int fd);

// A file system on which the host reports the changes of every program:
// a network or user-space one reports only those made on this machine.
bool reports_every_change(const std::string& directory);

}  // namespace dos::host
