// The files this program's output goes to, so that a walk never reads what
// it writes: standard output and standard error, where each is a regular
// file (a redirection into the tree being searched).
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>

namespace dos::host {

class own_output {
 public:
  // As found at the first question, from any thread: they stay for the run.
  static const own_output& of_this_run();
  // Standard output or standard error is a regular file.
  bool any() const { return files_[0].known || files_[1].known; }
  // info (a status taken through any link) is that of one of them.
  bool is(const struct stat& info) const;

 private:
  own_output();
  struct file {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  std::array<file, 2> files_{};
};

}  // namespace dos::host
