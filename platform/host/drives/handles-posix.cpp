// The seam's file handle calls over the machine's drive layer (see
// handle_table): memory that runs out before a descriptor is open is DOS
// error 8.
#include <new>

#include "platform/dos.h"
#include "platform/host/machine.h"

namespace dos {

// The steps before a descriptor is open need memory for paths: when it runs
// out, the open fails with 8 and nothing is left open.
int open_read_handle(const bounded_string& name, dos_handle& handle) try {
  return host::machine().drives.open_read_handle(name, handle);
} catch (const std::bad_alloc&) {
  return error_no_memory;
}

int create_handle(const bounded_string& name, dos_handle& handle) try {
  return host::machine().drives.create_handle(name, false, handle);
} catch (const std::bad_alloc&) {
  return error_no_memory;
}

int create_new_handle(const bounded_string& name, dos_handle& handle) try {
  return host::machine().drives.create_handle(name, true, handle);
} catch (const std::bad_alloc&) {
  return error_no_memory;
}

int read_handle(dos_handle handle, void* buffer, std::size_t count, std::size_t& done) {
  // What is shown so far stays visible while the disk works: on a terminal
  // before every read, off one before a read that has to wait for the disk.
  return host::machine().drives.read_handle(handle, buffer, count, done, host::flush_before_wait());
}

int write_handle(dos_handle handle, const void* buffer, std::size_t count) {
  return host::machine().drives.write_handle(handle, buffer, count);
}

int seek_handle(dos_handle handle, std::int32_t offset) {
  return host::machine().drives.seek_handle(handle, offset);
}

int close_handle(dos_handle handle) {
  return host::machine().drives.close_handle(handle);
}

}  // namespace dos
