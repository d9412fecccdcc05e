// Paths followed to their host directory, and the ways remembered.
#include "platform/host/drives/path_resolver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>

#include "platform/dos.h"
#include "platform/host/drives/directory_search.h"
#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/name_index.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/errors.h"

namespace dos::host {

namespace {

// A DOS path that starts from its drive's root (\X, C:\X).
bool from_root(std::string_view path) {
  const std::size_t from = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  return from < path.size() && is_separator(path[from]);
}

// The length of a DOS path's directory part, with its last separator.
std::size_t directory_part_length(std::string_view path) {
  std::size_t cut = path.size();
  while (cut > 0 && !is_separator(path[cut - 1])) --cut;
  return cut;
}

bool has_lower_case(std::string_view part) {
  for (char c : part) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

}  // namespace

int entry_of(const host_place& place, struct stat& info) {
  if (place.name.empty()) return error_access_denied;  // the path names a directory
  if (!place.found) return error_file_not_found;
  info = place.entry_status;
  // A link is followed to what it leads to; anything else is as the lookup found it.
  if (S_ISLNK(info.st_mode) && ::stat(place.host_file().c_str(), &info) != 0)
    return dos_code_from_errno(errno);
  return 0;
}

void path_resolver::clear() {
  for (directory_memo& memo : resolved_) memo = directory_memo{};
}

void path_resolver::forget_typed_ways() {
  for (directory_memo& memo : resolved_) memo.typed_text.clear();
}

namespace {

// The parts a DOS path gives below its drive's root, the last one apart when
// the path names one.
struct typed_path {
  std::vector<std::string> parts;
  // Leading parts that are the drive's current directory: host names found
  // when it was entered, so they need no lookup of their own.
  std::size_t known = 0;
  std::string last;  // empty: the path ends at a directory
};

// Reads a path's text from from on; current: the drive's current directory.
typed_path read_typed(std::string_view text, std::size_t from, const std::vector<std::string>& current) {
  typed_path typed;
  std::vector<std::string>& parts = typed.parts;
  std::size_t& known = typed.known;
  if (!(from < text.size() && is_separator(text[from]))) {
    parts = current;
    known = parts.size();
  }
  bool names_directory = true;  // the path ends at a directory, with no last part
  std::size_t at = from;
  for (std::string_view part; !(part = next_part(text, at)).empty();) {
    names_directory = at < text.size() || part == "." || part == "..";
    take_part(parts, part);
    if (known > parts.size()) known = parts.size();
  }
  // The directories the program stands in keep their host spelling: a path
  // from the root that goes through them upper-cased (as a program makes
  // it) names them and not a sibling that differs only in case. A part that
  // holds a lower-case letter is the host's own spelling, and names the
  // entry of that exact name, as a walk's listing gave it.
  if (known == 0) {
    while (known < current.size() && known < parts.size() && equal_folded(parts[known], current[known]) &&
           (parts[known] == current[known] || !has_lower_case(parts[known]))) {
      parts[known] = current[known];
      ++known;
    }
  }
  if (!names_directory && !parts.empty()) {
    typed.last = parts.back();
    parts.pop_back();
    if (known > parts.size()) known = parts.size();
  }
  return typed;
}

}  // namespace

int path_resolver::locate(const bounded_string& path, host_place& place, resolve how) {
  place = host_place{};
  const std::string_view text(path.data(), path.size());
  if (path.was_cut() || holds_nul(text)) return error_path_not_found;
  // A file after file of one directory: its way is the one just followed.
  if (std::string last; how != resolve::checked && typed_way(path, place, last)) {
    return locate_last(path, place, how, last);
  }
  int drive = drives_.current_drive();
  std::size_t from = 0;
  if (path.size() >= 2 && path[1] == ':') {
    drive = drive_map::letter_index(path[0]);
    if (!drives_.mapped(drive)) return error_path_not_found;
    from = 2;
  }
  typed_path typed = read_typed(text, from, drives_.current_parts(drive));
  std::vector<std::string>& parts = typed.parts;
  const std::size_t known = typed.known;

  // The walk starts where the path does: the drive's root, its current
  // directory, or a directory the same path led to a moment ago.
  std::string directory;
  struct stat info {};
  directory_memo* memo = known < parts.size() ? resolved_directory(drive, parts) : nullptr;
  const bool quick = memo != nullptr && how != resolve::checked && !typed.last.empty();
  if (memo != nullptr && !quick && !still_there(*memo, info)) memo = nullptr;
  if (memo != nullptr) {
    if (quick) info = memo->status;  // as it was; the lookup of the last part shows that it still leads there
    directory = memo->directory;
    parts = memo->host_parts;
  } else {
    const std::vector<std::string> as_typed = parts;
    if (const int code = walk(drive, parts, known, directory, info); code != 0) return code;
    if (known < parts.size()) memo = &remember_directory(drive, as_typed, parts, directory, info);
  }
  // A path from the root that ends in a name: the next one whose text is
  // the same up to that name takes this way unchecked, as a quick look-up
  // through the memo would.
  if (memo != nullptr && how != resolve::checked && !typed.last.empty() && from_root(text)) {
    memo->typed_text.clear();  // none, should the copy find no memory
    memo->typed_text.assign(path.data(), directory_part_length(text));
  }
  place.drive = drive;
  place.parts = parts;
  place.directory = directory;
  place.directory_mode = info.st_mode;
  place.directory_status = info;
  place.unchecked_way = quick;
  return locate_last(path, place, how, typed.last);
}

bool path_resolver::still_there(directory_memo& memo, struct stat& info) {
  if (::stat(memo.directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_dev == memo.status.st_dev && info.st_ino == memo.status.st_ino)
    return true;
  memo.parts.clear();  // gone or replaced: forgotten
  return false;
}

int path_resolver::walk(int drive, std::vector<std::string>& parts, std::size_t known, std::string& directory,
                        struct stat& info) {
  // A walk down a tree comes to each directory from its parent, which a
  // path led to a moment ago: the walk starts at the deepest such directory
  // on the way that is still the one it was, not at the root.
  std::size_t from = known;
  while (true) {
    directory_memo* deepest = nullptr;
    for (directory_memo& memo : resolved_) {
      const std::size_t size = memo.parts.size();
      if (memo.drive == drive && size > from && size < parts.size() &&
          (deepest == nullptr || size > deepest->parts.size()) &&
          std::equal(memo.parts.begin(), memo.parts.end(), parts.begin()))
        deepest = &memo;
    }
    if (deepest == nullptr) break;
    if (still_there(*deepest, info)) {
      // Kept with the latest: the walk comes back to it for each of its
      // subdirectories, however many it has.
      directory_memo& latest = resolved_[(next_resolved_ + resolved_.size() - 1) % resolved_.size()];
      if (&latest != deepest) std::swap(latest, *deepest);
      std::copy(latest.host_parts.begin(), latest.host_parts.end(), parts.begin());
      directory = latest.directory;
      from = latest.parts.size();
      break;
    }
  }
  if (from == known) {
    directory = known > 0
                    ? drives_.host_path(drive, std::vector<std::string>(
                                                   parts.begin(), parts.begin() + static_cast<long>(known)))
                    : drives_.root(drive);
    // Finding that directory shows that the drive is there.
    if (known == 0 && !drives_.ready(drive)) return error_not_ready;
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return drives_.ready(drive) ? error_path_not_found : error_not_ready;
    }
  }
  for (std::size_t index = from; index < parts.size(); ++index) {
    std::string& part = parts[index];
    std::string actual = names_.lookup(directory, &info, part);
    if (actual.empty()) return error_path_not_found;
    std::string next = host_child(directory, actual);
    if (::stat(next.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return error_path_not_found;
    part = actual;
    directory = next;
  }
  return 0;
}

const path_resolver::directory_memo* path_resolver::typed_memo(const bounded_string& path,
                                                               std::string_view& last) const {
  const std::string_view text(path.data(), path.size());
  if (!from_root(text)) return nullptr;
  const std::size_t cut = directory_part_length(text);
  const std::string_view typed(path.data(), cut);
  last = std::string_view(path.data() + cut, path.size() - cut);
  if (last.empty() || last == "." || last == "..") return nullptr;
  // File after file of one directory: the memo that matched last, first.
  for (std::size_t k = 0; k < resolved_.size(); ++k) {
    const std::size_t at = (last_typed_ + k) % resolved_.size();
    const directory_memo& memo = resolved_[at];
    if (!memo.parts.empty() && memo.typed_text == typed) {
      last_typed_ = at;
      return &memo;
    }
  }
  return nullptr;
}

const std::string* path_resolver::remembered_directory(const bounded_string& path,
                                                       std::string_view& last) const {
  if (path.was_cut() || holds_nul(std::string_view(path.data(), path.size()))) return nullptr;
  const directory_memo* memo = typed_memo(path, last);
  return memo != nullptr ? &memo->directory : nullptr;
}

bool path_resolver::typed_way(const bounded_string& path, host_place& place, std::string& last) {
  std::string_view name;
  const directory_memo* memo = typed_memo(path, name);
  if (memo == nullptr) return false;
  place.drive = memo->drive;
  place.parts = memo->host_parts;
  place.directory = memo->directory;
  place.directory_mode = memo->status.st_mode;
  place.directory_status = memo->status;
  place.unchecked_way = true;
  last.assign(name);
  return true;
}

int path_resolver::locate_last(const bounded_string& path, host_place& place, resolve how,
                               const std::string& last) {
  if (!last.empty() && how == resolve::for_open) {
    if (const auto listed = searches_.listed_plain_file(place.directory, last); listed.listing != nullptr) {
      place.found = true;
      place.name = last;
      place.listed_file = true;
      place.listing = listed.listing;
      place.listed_entry = listed.entry;
      return 0;
    }
  }
  if (!last.empty()) {
    struct stat info = place.directory_status;
    std::string actual = names_.lookup(place.directory, &info, last, &place.entry_status);
    place.found = !actual.empty();
    place.name = place.found ? actual : last;
    // Through a remembered way that no longer leads there: followed afresh.
    if (place.unchecked_way && !place.found) return locate(path, place, resolve::checked);
  }
  return 0;
}

int path_resolver::look_up_listed(const bounded_string& path, host_place& place) {
  const std::string last = place.name;
  place.name.clear();
  place.found = false;
  place.listed_file = false;
  place.listing = nullptr;
  place.listed_entry = nullptr;
  return locate_last(path, place, resolve::quick, last);
}

path_resolver::directory_memo* path_resolver::resolved_directory(int drive,
                                                                 const std::vector<std::string>& typed) {
  for (directory_memo& memo : resolved_) {
    if (memo.drive == drive && !memo.parts.empty() && memo.parts == typed) return &memo;
  }
  return nullptr;
}

path_resolver::directory_memo& path_resolver::remember_directory(int drive,
                                                                 const std::vector<std::string>& typed,
                                                                 const std::vector<std::string>& host_parts,
                                                                 const std::string& directory,
                                                                 const struct stat& status) {
  directory_memo& memo = resolved_[next_resolved_];
  next_resolved_ = (next_resolved_ + 1) % resolved_.size();
  // Unused (no parts) until it is whole: a copy may find no memory.
  memo.parts.clear();
  try {
    memo.drive = drive;
    memo.host_parts = host_parts;
    memo.directory = directory;
    memo.status = status;
    memo.typed_text.clear();
    memo.parts = typed;
  } catch (const std::bad_alloc&) {
    memo.parts.clear();
    throw;
  }
  return memo;
}

int path_resolver::locate_entry(const bounded_string& path, host_place& place, struct stat& info) {
  if (path.empty()) return error_file_not_found;
  int code = locate(path, place, resolve::quick);
  return code != 0 ? code : entry_of(place, info);
}

int path_resolver::resolve_file(const bounded_string& dos_path, std::string& host_path, struct stat* status) {
  host_place place;
  struct stat info {};
  int code = locate_entry(dos_path, place, info);
  if (code != 0) return code;
  if (S_ISDIR(info.st_mode)) return error_access_denied;
  host_path = place.host_file();
  if (status != nullptr) *status = info;
  return 0;
}

}  // namespace dos::host
