// Drive letters over host directories, with one current directory per drive
// (the host working directory follows the current drive's), and the DOS form
// of host paths.
#pragma once

#include <string>
#include <vector>

#include "platform/bounded_string.h"

namespace dos::host {

inline constexpr int drive_count = 26;  // A to Z

struct host_place;

class drive_map {
 public:
  // What a change of directory needs from the other parts: where a path
  // leads, the directory opened as a walk's listing gave it, and a word that
  // the current directory changed (what a path's text means changes with it).
  class directory_ways {
   public:
    virtual int locate(const bounded_string& path, host_place& place) = 0;
    virtual int open_directory(const std::string& directory, int flags) const = 0;
    virtual void entered() = 0;

   protected:
    ~directory_ways() = default;
  };

  // Parses a map such as "C=/;D=/mnt/data" (empty gives C=/) and picks the
  // current drive and directory from the host working directory. False with
  // a one-line message naming the bad entry.
  bool configure(const std::string& map, const std::string& host_cwd, std::string& error);

  int current_drive() const { return current_; }  // 0 = A
  bool mapped(int drive) const;
  // Mapped, and its root an existing directory that can be read.
  bool ready(int drive) const;
  // The drive's root: a host directory, no trailing "/" (but "/" itself).
  const std::string& root(int drive) const { return drives_[drive].root; }
  // The current directory of a drive, as host names below its root.
  const std::vector<std::string>& current_parts(int drive) const { return drives_[drive].parts; }
  // Host directory of the current directory of the current drive, kept as it changes.
  const std::string& current_host() const { return current_host_; }
  // Host path of a directory given as parts below a drive's root.
  std::string host_path(int drive, const std::vector<std::string>& parts) const;
  // "C:\DIR\SUB" with host names; letter, colon and backslash alone for a
  // drive that is not there or not ready. drive: 0 = A.
  bounded_string current_dir(int drive) const;
  // Full DOS path of a host path ("/usr/bin" with D=/usr gives "D:\bin": case
  // as the host has it); false when it lies on no mapped drive.
  bool to_dos_path(const std::string& host_path, bounded_string& dos_path) const;
  // DOS CHDIR with the drive change in front: 0 or the DOS code.
  int change_dir(const bounded_string& path, directory_ways& ways);

  // The drive a letter names (either case): 0 = A, -1 for no letter.
  static int letter_index(char c);

 private:
  struct drive_state {
    bool mapped = false;
    std::string root;                // host directory, no trailing "/" (but "/" itself)
    std::string real_root;           // the same with links resolved, when it exists
    std::vector<std::string> parts;  // its current directory below the root
  };

  // The mapped drive whose root holds a host path (the longest root wins),
  // with the parts below that root; -1 when none does.
  int drive_holding(const std::vector<std::string>& path, std::vector<std::string>& rest) const;
  // Moves the host working directory to the current directory of the current drive.
  void follow_host_directory();
  // Makes a directory of a drive current when the host can enter it: 0, or
  // the DOS code of the failed change (nothing changed then).
  int enter(int drive, const std::vector<std::string>& parts, directory_ways& ways);

  drive_state drives_[drive_count];
  int current_ = 2;  // C
  std::string current_host_;
};

}  // namespace dos::host
