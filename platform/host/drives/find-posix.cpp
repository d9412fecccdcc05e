// The seam's directory search (find_first, find_next, a dir_entry's end) over
// the machine's drive layer: a break is acted on first, and memory that runs
// out is DOS error 8.
#include <new>

#include "platform/dos.h"
#include "platform/host/machine.h"

namespace dos {

dir_entry::~dir_entry() {
  if (search < 0) return;
  // Only the machine in use can hold the listing; an entry that outlives
  // every machine has nothing left to free.
  if (host::drive_layer* drives = host::drive_layer::active()) drives->end_search(*this);
}

// A listing can take long: what is pending is shown first, on a terminal
// before every search, off one before a directory is read from the host
// (the next entries come from memory).
void find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry) {
  host::check_break();
  try {
    dos_error = host::machine().drives.find_first(pattern, mask, entry, host::flush_before_wait());
  } catch (const std::bad_alloc&) {
    dos_error = error_no_memory;
  }
}

void find_next(dir_entry& entry) {
  host::check_break();
  if (!host::machine().console.headless()) host::machine().console.flush();
  try {
    dos_error = host::machine().drives.find_next(entry);
  } catch (const std::bad_alloc&) {
    host::machine().drives.end_search(entry);
    dos_error = error_no_memory;
  }
}

}  // namespace dos
