// How a DOS path becomes a host path: "/" beside "\", "." and ".." taken as
// text, every part looked up with a-z folded; and the directories paths led
// to lately, so that file after file of one directory is found without
// following its way again.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bounded_string.h"
#include "platform/host/drives/directory_listing.h"
#include "platform/host/drives/path_parts.h"

namespace dos::host {

class drive_map;
class name_index;
class directory_search;

// Where a DOS path leads on the host: its directory (every part of the way
// looked up and found to be a directory) and its last part.
struct host_place {
  int drive = 0;                     // 0 = A
  std::vector<std::string> parts;    // host names of the directory below the drive's root
  std::string directory;             // host path of that directory
  std::uint32_t directory_mode = 0;  // its host mode bits
  struct stat directory_status {};   // its host status, as the way was followed
  std::string name;                  // last part: the host's name when found, else as typed
  bool found = false;                // the last part exists
  struct stat entry_status {};       // the last part's host status when found (not followed)
  // The directory came from a remembered way without a check of its own:
  // a last part not found there is followed afresh.
  bool unchecked_way = false;
  // The last part is a plain file (not a link) in a listing still in use,
  // so it was not looked up again: open it without following a link.
  bool listed_file = false;
  // The listing (its open directory, whether it is of a disk file system)
  // and its entry, for the call that located the place.
  const directory_listing* listing = nullptr;
  const directory_listing::listed_entry* listed_entry = nullptr;

  std::string host_file() const { return host_child(directory, name); }
};

// The entry a located place names, its host status taken through a link: 0,
// 5 when the place is a directory, 2 when nothing is there, or the code of
// the host's failure.
int entry_of(const host_place& place, struct stat& info);

class path_resolver {
 public:
  path_resolver(const drive_map& drives, name_index& names, const directory_search& searches)
      : drives_(drives), names_(names), searches_(searches) {}

  // How far locate may trust a directory the same path led to a moment ago:
  // checked, its status taken again (directory_status is current); quick,
  // the lookup of the last part alone shows that the way still leads there;
  // for_open, as quick, and a plain file of a listing still in use needs no
  // lookup at all (listed_file: the open shows whether it is still there).
  enum class resolve { checked, quick, for_open };
  // Follows a DOS path to its directory and looks its last part up: 0, or 3
  // (cut, no drive, a missing directory on the way), 152 (not ready).
  int locate(const bounded_string& path, host_place& place, resolve how = resolve::checked);
  // A place whose listed file could not be opened as listed: its last part
  // looked up in the directory the path led to, as a quick locate does.
  int look_up_listed(const bounded_string& path, host_place& place);
  // The existing entry a DOS path names (looked up as locate's quick way),
  // its host status taken through a link: 0, or the DOS code (2 missing or
  // an empty name, 3 path not found, 5 the path names a directory, 152, ...).
  int locate_entry(const bounded_string& path, host_place& place, struct stat& info);
  // An existing file named by a DOS path: 0 and its host path (and, when
  // status is given, its host status, through a link), or the DOS error code
  // (2 missing, 3 path not found, 5 a directory, 152, ...).
  int resolve_file(const bounded_string& dos_path, std::string& host_path, struct stat* status = nullptr);

  // The host directory that a path from the root leads to by a way its
  // text took a moment ago (the way a quick locate takes unchecked), and the
  // path's last part; null when no remembered way has that text.
  const std::string* remembered_directory(const bounded_string& path, std::string_view& last) const;

  // The current directory changed: a path's text may now mean another way.
  void forget_typed_ways();
  // Forgets every remembered way.
  void clear();

 private:
  // A directory a path led to lately, by the parts the path gave (below the
  // drive's root).
  struct directory_memo {
    int drive = 0;
    std::vector<std::string> parts;  // as the path gave them; empty: unused
    std::vector<std::string> host_parts;
    std::string directory;
    struct stat status {};
    // The text of a path from the root up to its last separator that led
    // here (while the current directory stays: it can change what a text
    // means); empty when none.
    std::string typed_text;
  };
  directory_memo* resolved_directory(int drive, const std::vector<std::string>& typed);
  // Whether the memo's directory is still the one it was (info: its status
  // now); a memo that is not is forgotten.
  static bool still_there(directory_memo& memo, struct stat& info);
  directory_memo& remember_directory(int drive, const std::vector<std::string>& typed,
                                     const std::vector<std::string>& host_parts, const std::string& directory,
                                     const struct stat& status);
  // Follows parts below a drive's root (the first known of them host names
  // already) from the root, or from the deepest directory on the way that a
  // memo holds, to their directory, each looked up with a-z folded and made
  // the host's name: 0 and its host path and status, or 3 or 152.
  int walk(int drive, std::vector<std::string>& parts, std::size_t known, std::string& directory,
           struct stat& info);
  // The memo whose text is the directory part of a path from the root, and
  // the path's last part (neither empty, "." nor ".."); null when none is.
  const directory_memo* typed_memo(const bounded_string& path, std::string_view& last) const;
  // For a path from the root whose directory part a memo's text gives: place
  // set to that directory, last to the last part. False when none does.
  bool typed_way(const bounded_string& path, host_place& place, std::string& last);
  // The rest of locate, once place holds the directory: the last part
  // looked up (or found in a listing still in use).
  int locate_last(const bounded_string& path, host_place& place, resolve how, const std::string& last);

  const drive_map& drives_;
  name_index& names_;
  const directory_search& searches_;
  // The ways of a walk down a tree: a directory walked from is kept among
  // the latest.
  std::array<directory_memo, 16> resolved_{};
  std::size_t next_resolved_ = 0;
  mutable std::size_t last_typed_ = 0;  // the memo typed_memo found last
};

}  // namespace dos::host
