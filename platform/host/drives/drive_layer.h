// The drive layer: drive letters over host directories and what lives
// between the programs' calls, in parts (drive_map, name_index,
// path_resolver, directory_search, handle_table). This facade wires what the
// parts must tell each other: a file created (the name index keeps up), a
// file being written (its directory's listing is not kept), and the flush of
// pending writes before anything that could look at the files from outside.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bounded_string.h"
#include "platform/host/drives/directory_search.h"
#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/handle_table.h"
#include "platform/host/drives/name_index.h"
#include "platform/host/drives/path_resolver.h"
#include "platform/host/outside_contact.h"

namespace dos::host {

class drive_layer : private drive_map::directory_ways {
 public:
  drive_layer();
  ~drive_layer();
  drive_layer(const drive_layer&) = delete;
  drive_layer& operator=(const drive_layer&) = delete;

  // As drive_map::configure, every cache forgotten.
  bool configure(const std::string& map, const std::string& host_cwd, std::string& error);

  // ---- Drives and current directories (see drive_map).
  int current_drive() const { return map_.current_drive(); }
  bool mapped(int drive) const { return map_.mapped(drive); }
  bool ready(int drive) const { return map_.ready(drive); }
  bounded_string current_dir(int drive) const { return map_.current_dir(drive); }
  const std::vector<std::string>& current_parts(int drive) const { return map_.current_parts(drive); }
  bool to_dos_path(const std::string& host_path, bounded_string& dos_path) const {
    return map_.to_dos_path(host_path, dos_path);
  }
  int change_dir(const bounded_string& path) {
    const outside_contact::exchange contact;
    return map_.change_dir(path, *this);
  }

  // ---- Paths (see path_resolver).
  int resolve_file(const bounded_string& dos_path, std::string& host_path, struct stat* status = nullptr) {
    const outside_contact::exchange contact;
    return resolver_.resolve_file(dos_path, host_path, status);
  }
  int locate_entry(const bounded_string& path, host_place& place, struct stat& info) {
    const outside_contact::exchange contact;
    return resolver_.locate_entry(path, place, info);
  }
  // 0 when an entry of the name exists (any kind), else the DOS code. A name
  // in the current directory is answered from the directory's folded index.
  int name_status(const bounded_string& name);
  // True when path names the regular file that standard output or standard
  // error is (by device and inode, through a link; see own_output).
  bool is_own_output(const bounded_string& path);

  // ---- Directory searches (see directory_search), of a pattern with its directory.
  int find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry,
                 void (*before_wait)() = nullptr);
  int find_next(dir_entry& entry) { return search_.find_next(entry); }
  void end_search(dir_entry& entry) { search_.end_search(entry); }
  // The drives of the machine in use (for entries that outlive a call).
  static drive_layer* active();

  // ---- File handles (see handle_table). Each gives 0 or the DOS code.
  int open_read_handle(const bounded_string& name, int& handle);
  int create_handle(const bounded_string& name, bool only_new, int& handle);
  int read_handle(int handle, void* buffer, std::size_t count, std::size_t& done,
                  void (*before_wait)() = nullptr) {
    return handles_.read(handle, buffer, count, done, before_wait);
  }
  int write_handle(int handle, const void* buffer, std::size_t count) {
    return handles_.write(handle, buffer, count);
  }
  int seek_handle(int handle, std::int64_t offset) { return handles_.seek(handle, offset); }
  int close_handle(int handle) {
    search_.note_closed(handle);
    return handles_.close(handle);
  }
  // Pending writes of every handle to the host: before anything that could
  // look at the files from outside, and at the end.
  void flush_handles() {
    names_.end_probe_run();  // what follows may change names: the next probe looks again
    handles_.flush_all();
  }

 private:
  // What a change of directory asks of the other parts.
  int locate(const bounded_string& path, host_place& place) override { return resolver_.locate(path, place); }
  int open_directory(const std::string& directory, int flags) const override {
    return search_.open_directory(directory, flags);
  }
  void entered() override { resolver_.forget_typed_ways(); }
  // Whether the plain file name of a listing in use is standard output or
  // standard error: 1 or 0, or -1 when it became a link (to be followed).
  static int listed_output(const directory_listing& listing, const directory_listing::listed_entry& entry,
                           std::string_view name);

  drive_map map_;
  name_index names_;
  directory_search search_;
  path_resolver resolver_{map_, names_, search_};
  handle_table handles_;  // last: its pending writes reach the host first as the layer goes
};

}  // namespace dos::host
