/*
 * Takes the device and inode of descriptors 1 and 2 once, then matches a file's status against
 * that pair, so the name it was reached by does not matter.
 */
#include "platform/host/drives/own_output.h"

#include <unistd.h>

namespace dos::host {

own_output::own_output() {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat info {};
    // A closed descriptor, terminal or pipe leaves its slot unknown, matching nothing.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    files_[static_cast<std::size_t>(fd - STDOUT_FILENO)] = {true, info.st_dev, info.st_ino};
  }
}

const own_output& own_output::of_this_run() {
  static const own_output outputs;
  return outputs;
}

bool own_output::is(const struct stat& info) const {
  if (!S_ISREG(info.st_mode)) return false;
  for (const file& output : files_) {
    if (output.known && output.device == info.st_dev && output.inode == info.st_ino) return true;
  }
  return false;
}

}  // namespace dos::host
