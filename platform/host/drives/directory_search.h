// Directory searches: the matching entries of one directory, listed once in
// name order ("." and ".." first) and handed out by find_next; the listings
// live here until their searches end, and the one read last is kept for the
// next search of its directory while nothing has changed it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bounded_string.h"
#include "platform/host/drives/directory_listing.h"
#include "platform/host/drives/directory_stamp.h"
#include "platform/host/drives/read_ahead.h"

namespace dos {
struct dir_entry;
}

namespace dos::host {

struct host_place;

class directory_search {
 public:
  // Starts a search of the directory place leads to, for the entries that
  // pattern (a name, no directory) and mask select; the first of them goes
  // to entry: 0, or the DOS code (18 when none is selected). before_wait,
  // when given, is called before the directory is read from the host.
  int find_first(const host_place& place, const bounded_string& pattern, std::uint8_t mask, dir_entry& entry,
                 void (*before_wait)() = nullptr);
  int find_next(dir_entry& entry);
  // Frees the entry's listing, if it still has one.
  void end_search(dir_entry& entry);

  // A plain file of that name in a listing of directory still in use: the
  // listing and its entry, or nulls.
  struct listed_file {
    const directory_listing* listing = nullptr;
    const directory_listing::listed_entry* entry = nullptr;
  };
  listed_file listed_plain_file(const std::string& directory, std::string_view name) const;
  // Opens a directory (flags besides O_DIRECTORY and O_CLOEXEC): one that a
  // search still in use listed in its parent is opened by its name there,
  // never through a link, so that a directory swapped for a link since it
  // was listed is not entered and a walk never leaves its tree; any other
  // by its host path. -1 with errno set when it cannot be opened.
  int open_directory(const std::string& directory, int flags) const;

  // A file of directory is being written through handle: its sizes change
  // without the directory's time showing it, so no listing of it is kept
  // until the handle closes.
  void note_writing(int handle, const std::string& directory);
  void note_closed(int handle) { written_directories_.erase(handle); }
  // Drops the listing kept for the next search.
  void forget_recent() { recent_ = recent_listing{}; }
  // The read-ahead that follows the files this search hands out.
  read_ahead& ahead() { return ahead_; }

 private:
  struct search_in_progress {
    const dir_entry* owner = nullptr;  // the entry this search belongs to
    std::shared_ptr<const directory_listing> listing;
    std::string pattern;
    std::uint8_t mask = 0;
    std::size_t next = 0;  // 0 and 1 stand for "." and "..", then the entries
  };
  // The directory read last, while nothing has changed it.
  struct recent_listing {
    std::string directory;
    std::string pattern;  // empty: every entry
    directory_stamp stamp;
    std::shared_ptr<const directory_listing> listing;
  };

  // Hands the search's next entry that its pattern and mask select to the
  // program's directory entry, and tells the read-ahead: 0, or 18 at the end.
  int next_entry(search_in_progress& search, dir_entry& entry);
  // The listing of place's directory for pattern (every entry for "*.*",
  // else those pattern selects): the one read last when the directory has
  // not changed since, else read now.
  int list_directory(const host_place& place, const std::string& pattern,
                     std::shared_ptr<const directory_listing>& out, void (*before_wait)());

  std::vector<std::unique_ptr<search_in_progress>> searches_;
  recent_listing recent_;
  std::unordered_map<int, std::string> written_directories_;  // by handle
  // The next files of the listing a walk opens, read before it asks. Last,
  // so that it ends (its threads with it) before the listings it reads.
  read_ahead ahead_;
};

}  // namespace dos::host
