// The runners' presence test: an existing regular file that DOS could open
// for reading and writing. It judges by DOS attributes alone and never
// opens the file, so a program owned by root, or one that runs, is present.
#include <sys/stat.h>

#include <new>

#include "platform/dos.h"
#include "platform/host/machine.h"

namespace dos {

namespace {

int presence(const bounded_string& name) try {
  host::host_place place;
  struct stat info {};
  int code = host::machine().drives.locate_entry(name, place, info);
  if (code != 0) return code;
  if (!S_ISREG(info.st_mode)) return error_access_denied;
  if ((info.st_mode & S_IWUSR) == 0) return error_access_denied;  // read-only
  return 0;
} catch (const std::bad_alloc&) {
  return error_no_memory;
}

}  // namespace

void open_file(dos_file& file, const bounded_string& name) {
  int code = presence(name);
  if (code != 0) {
    host::set_pending_status(code);
    return;
  }
  file.open = true;
}

int name_status(const bounded_string& name) try {
  return host::machine().drives.name_status(name);
} catch (const std::bad_alloc&) {
  return error_no_memory;
}

bool is_own_output(const bounded_string& name) {
  return host::machine().drives.is_own_output(name);
}

void close_file(dos_file& file) {
  if (!file.open) {
    host::set_pending_status(error_invalid_handle);
    return;
  }
  file.open = false;
}

}  // namespace dos
