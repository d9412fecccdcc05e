// The presence test of a candidate program file.
#include "runners/command.h"

namespace runners {

// A missing file, a directory and a read-only file all count as absent.
bool file_present(const dos::bounded_string& name) {
  if (name.empty()) return false;
  dos::dos_file file;
  dos::open_file(file, name);
  if (dos::io_result() != 0) return false;
  dos::close_file(file);
  dos::io_result();  // the close's status is of no interest, but must not stay pending
  return true;
}

}  // namespace runners
