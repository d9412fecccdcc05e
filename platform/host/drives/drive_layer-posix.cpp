// The drive layer's calls that take more than one part.
#include "platform/host/drives/drive_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>

#include "platform/dos.h"
#include "platform/host/drives/change_watch.h"
#include "platform/host/drives/own_output.h"
#include "platform/host/drives/path_parts.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/outside_contact.h"

namespace dos::host {

namespace {

drive_layer* active_drives = nullptr;

}  // namespace

drive_layer::drive_layer() {
  active_drives = this;
}

drive_layer::~drive_layer() {
  handles_.clear();  // pending writes reach the host
  if (active_drives == this) active_drives = nullptr;
}

drive_layer* drive_layer::active() {
  return active_drives;
}

bool drive_layer::configure(const std::string& map, const std::string& host_cwd, std::string& error) {
  const outside_contact::exchange contact;
  names_.clear();
  search_.forget_recent();
  resolver_.clear();
  return map_.configure(map, host_cwd, error);
}

namespace {

// The bytes that make a name more than a name in the current directory: a
// drive, a directory, a wildcard, or the NUL that ends a host name.
constexpr struct bare_name_table {
  bool refused[256] = {};
  constexpr bare_name_table() {
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<char>(code);
      refused[code] = c == '\0' || c == '*' || c == '?' || c == ':' || is_separator(c);
    }
  }
  constexpr bool operator[](unsigned char c) const { return refused[c]; }
} not_in_a_bare_name;

}  // namespace

int drive_layer::name_status(const bounded_string& name) {
  const outside_contact::exchange contact;  // the index looks at its directory's reports too
  if (name.empty()) return error_file_not_found;
  const std::string_view text(name.data(), name.size());
  if (!name.was_cut() && names_.found_again(map_.current_host(), text)) return 0;
  // A bare name (no drive, directory or wildcard) is probed in the current
  // directory's index; a program probing for a free name asks this often,
  // so it is told in one pass.
  bool bare = !name.was_cut() && !(name == ".") && !(name == "..");
  for (std::size_t i = 0; bare && i < text.size(); ++i)
    bare = !not_in_a_bare_name[static_cast<unsigned char>(text[i])];
  if (bool exists = false; bare && names_.probe(map_.current_host(), text, exists)) {
    return exists ? 0 : error_file_not_found;
  }
  host_place place;
  int code = resolver_.locate(name, place, path_resolver::resolve::quick);
  if (code != 0) return code;
  if (place.name.empty()) return 0;  // a directory
  return place.found ? 0 : error_file_not_found;
}

int drive_layer::find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry,
                            void (*before_wait)()) {
  const outside_contact::exchange contact;
  search_.end_search(entry);
  flush_handles();  // sizes as written so far
  if (pattern.was_cut()) return error_path_not_found;
  std::size_t split = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (is_separator(pattern[i]) || pattern[i] == ':') split = i + 1;
  }
  host_place place;
  int code = resolver_.locate(pattern.substr(0, split), place);
  if (code != 0) return code;
  const bounded_string name = pattern.substr(split);
  if (name.empty()) return error_no_more_files;
  return search_.find_first(place, name, mask, entry, before_wait);
}

int drive_layer::open_read_handle(const bounded_string& name, int& handle) {
  flush_handles();  // the file may be one this program is writing
  // A file of a listing in use, by the way its directory was found a moment
  // ago: what was read ahead of it is asked for before the way is followed
  // as locate would (it would come to the same listing and entry).
  bool asked_ahead = false;
  if (std::string_view last; const std::string* directory = resolver_.remembered_directory(name, last)) {
    if (const auto listed = search_.listed_plain_file(*directory, last); listed.listing != nullptr) {
      asked_ahead = true;
      if (read_ahead::file_read early; search_.ahead().take(listed.listing->fd, last, early))
        return handles_.hold_read_ahead(early, handle);
    }
  }
  const outside_contact::exchange contact;  // from here on the host is asked
  host_place place;
  int code = resolver_.locate(name, place, path_resolver::resolve::for_open);
  if (code != 0) return code;
  if (place.listed_file) {
    // Read ahead, and still the file the name stands for: held as it was read.
    if (read_ahead::file_read early;
        !asked_ahead && search_.ahead().take(place.listing->fd, place.name, early))
      return handles_.hold_read_ahead(early, handle);
    // Listed as a plain file a moment ago: opened as one, or its name looked
    // up afresh in the directory the way gave.
    code = handles_.open_listed(place, handle);
    if (code != error_path_not_found) return code;
    code = resolver_.look_up_listed(name, place);
    if (code != 0) return code;
  }
  return handles_.open_found(place, handle);
}

int drive_layer::create_handle(const bounded_string& name, bool only_new, int& handle) {
  const outside_contact::exchange contact;
  flush_handles();
  host_place place;
  int code = resolver_.locate(name, place);
  if (code != 0) return code;
  bool created = false;
  int fd = -1;
  code = handles_.create(place, only_new, fd, created);
  if (code != 0) return code;
  try {
    // While the file is open no listing of its directory is kept, so its
    // writes and its close need no note of their own.
    search_.note_writing(fd, place.directory);
  } catch (const std::bad_alloc&) {
    search_.note_closed(fd);
    handles_.drop(fd);
    // No memory to follow it: a file made a moment ago goes again.
    if (created) ::unlink(place.host_file().c_str());
    return error_no_memory;
  }
  if (created) names_.note_created(place.directory, place.name);
  handle = fd;
  return 0;
}

bool drive_layer::is_own_output(const bounded_string& path) {
  const own_output& outputs = own_output::of_this_run();
  // Output to a terminal or a pipe: no file to look up.
  if (!outputs.any()) return false;
  host_place place;
  struct stat info {};
  // A file of the listing the walk goes through, by the way its directory
  // was found a moment ago, as an open takes it; else by the way followed.
  int answer = -1;
  if (std::string_view last; const std::string* directory = resolver_.remembered_directory(path, last)) {
    if (const auto listed = search_.listed_plain_file(*directory, last); listed.listing != nullptr)
      answer = listed_output(*listed.listing, *listed.entry, last);
  } else if (const outside_contact::exchange contact;
             resolver_.locate(path, place, path_resolver::resolve::for_open) == 0 && place.listed_file) {
    answer = listed_output(*place.listing, *place.listed_entry, place.name);
  }
  if (answer >= 0) return answer == 1;
  return locate_entry(path, place, info) == 0 && outputs.is(info);
}

int drive_layer::listed_output(const directory_listing& listing, const directory_listing::listed_entry& entry,
                               std::string_view name) {
  // A plain file of the listing the walk goes through is as it was listed
  // while the listing's watch reports no change.
  if (listing.watch >= 0 && !entry.shared &&
      !listing.watcher->changed_after(listing.watch, listing.read_as_of))
    return entry.output ? 1 : 0;
  // Else it is looked at in the listing's open directory, which its open
  // reads from too: one lookup of its name, not of the whole way. One that
  // became a link is followed.
  const outside_contact::exchange contact;
  struct stat info {};
  if (::fstatat(listing.fd, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (S_ISLNK(info.st_mode)) return -1;
  return own_output::of_this_run().is(info) ? 1 : 0;
}

}  // namespace dos::host
