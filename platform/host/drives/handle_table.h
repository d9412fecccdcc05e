// The file handles a program holds, over host descriptors, each with its
// write-behind block (handle_file). Every descriptor is close-on-exec, so
// started programs inherit none; special files are refused before they are
// opened, so nothing blocks on a FIFO or a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/host/drives/handle_file.h"
#include "platform/host/drives/read_ahead.h"

namespace dos::host {

struct host_place;

class handle_table {
 public:
  // Each gives 0 or the DOS code.

  // Opens the plain file of a listing still in use that place names
  // (listed_file): 0, 5 no longer a plain file, 3 when it cannot be opened
  // so (then it is to be looked up afresh).
  int open_listed(const host_place& place, int& handle);
  // Opens the existing file a located place names, for reading.
  int open_found(const host_place& place, int& handle);
  // Holds a file the read-ahead opened and read for the program: its reads
  // of the bytes read are answered from them.
  int hold_read_ahead(read_ahead::file_read& early, int& handle);
  // Creates (or empties) the file a located place names, for writing; only_new:
  // 80 when it exists. created: the file is new.
  int create(const host_place& place, bool only_new, int& handle, bool& created);
  // Lets a handle go without a word (pending bytes still reach the host).
  void drop(int handle) { handles_.erase(handle); }

  // With before_wait, as handle_file::read.
  int read(int handle, void* buffer, std::size_t count, std::size_t& done, void (*before_wait)() = nullptr);
  // No bytes: the file ends at the position.
  int write(int handle, const void* buffer, std::size_t count);
  int seek(int handle, std::int64_t offset);
  int close(int handle);
  // Pending writes of every handle to the host.
  void flush_all();
  // Pending writes to the host, every descriptor closed.
  void clear() {
    handles_.clear();
    spare_ = {};
  }

 private:
  // An opened descriptor made a read handle when it is a plain file: 0, or
  // 5 (it is closed again). on_disk: known to be on a disk file system,
  // whose plain files take no notice of O_NONBLOCK (the flag need not be
  // cleared) and have their real length.
  int adopt_read_fd(int fd, bool on_disk, int& handle);
  // Makes an open descriptor a handle the program holds, numbered as the
  // descriptor unless number is given: 0, or 8 when there is no memory for
  // it (the descriptor is closed then). size_is_real: as handle_file's.
  int hold_handle(int fd, bool writable, std::uint64_t size, bool size_is_real = true, int number = -1);
  // The handle, or null when the program holds none of that number.
  handle_file* held_handle(int handle);

  std::unordered_map<int, std::unique_ptr<handle_file>> handles_;
  // The handle closed last, with its place in the table, made the next one
  // opened: a walk opens and closes a file for each it reads, and needs no
  // memory of the host for it.
  decltype(handles_)::node_type spare_;
  // Handles of files held in memory alone: far above any descriptor.
  static constexpr int first_memory_handle = 1 << 30;
  static constexpr int last_memory_handle = (1 << 30) + (1 << 20);
  int next_memory_handle_ = first_memory_handle;
};

}  // namespace dos::host
