// Drive letters over host directories, with one current directory per drive,
// case-folding name lookup and DOS error codes for host errors.
#pragma once

#include <string>

#include "platform/bounded_string.h"

namespace dos::host {

class Drives {
 public:
  // Parses a map such as "C=/;D=/mnt/data" (empty gives C=/) and picks the
  // current drive and directory from the host working directory. False with
  // a one-line message naming the bad entry.
  bool configure(const std::string& map, const std::string& host_cwd, std::string& error);

  // Host directory of the current directory of the current drive.
  std::string current_host_directory() const;

  // An existing file named by a DOS path: 0 and its host path, or the DOS
  // error code (2 missing, 3 path not found, 5 a directory, 15, 152, ...).
  int resolve_file(const bounded_string& dos_path, std::string& host_path);

  // Full DOS path of a host path ("/usr/bin" -> "C:\USR\BIN" keeps case as
  // the host has it); false when it lies on no mapped drive.
  bool to_dos_path(const std::string& host_path, bounded_string& dos_path) const;

  // (the rest of the drive layer's members)
};

}  // namespace dos::host
