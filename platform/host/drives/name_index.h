// The folded-name index: which host name a name with a-z folded stands for
// in a directory, remembered per directory while the directory stays as it
// was read, and kept up by an inotify watch for the directory probed last.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/drives/directory_stamp.h"

namespace dos::host {

class name_index {
 public:
  // Forgets every index and the watch's directory.
  void clear();

  // The host name in directory that name stands for: an exact match, else
  // the first one equal with a-z folded; empty when there is none. known:
  // the directory's host status, when the caller just took it; entry_status
  // gets the host status of the entry found (not followed).
  std::string lookup(const std::string& directory, const struct stat* known, const std::string& name,
                     struct stat* entry_status = nullptr);

  // Whether an entry of name (folded) is in directory, from the index, at
  // the first probe of a run one that no change can have passed unseen:
  // false when there is no index to be had (the directory cannot be read,
  // or memory ran out), so the caller looks the name up itself.
  bool probe(const std::string& directory, std::string_view name, bool& exists);
  // Whether name, in the directory of the run of probes going on, is the
  // next of the names the probes there found before, in the order they
  // were asked (a program looking for a free name asks them again): then
  // it is a bare name, and there. False tells nothing; probe answers.
  bool found_again(const std::string& directory, std::string_view name);
  // What follows may change names: the next probe looks again.
  void end_probe_run() {
    probe_run_directory_.clear();
    probe_run_index_ = nullptr;
    probe_run_found_ = 0;
  }

  // A file this program just created: the index of its directory stays valid.
  void note_created(const std::string& directory, const std::string& name);

 private:
  // What folded lookups found in a directory, valid while its stamp stays as
  // it was when the directory was read (or as this program left it after
  // creating a file there itself).
  struct folded_names {
    directory_stamp stamp;
    // The directory was read at a clock tick later than its last change, so
    // any later change shows as another time (a change in the very tick of
    // the reading might not).
    bool trusted = false;
    // As trusted, and no create of this program since the reading: no change
    // of another program can have passed unseen.
    bool settled = false;
    std::unordered_map<std::string, std::string> names;  // folded name -> first host name in order
    // The same folded names, for the question whether one is there: open
    // addressing in a table of a power of two slots, at most half of them
    // used, each the name's hash and its key in names (whose nodes stay
    // where they are), where names takes a division and a chase of a chain;
    // a short name is in the slot itself too, compared there.
    struct name_slot {
      static constexpr std::size_t inline_size = 15;
      std::uint64_t hash = 0;
      const std::string* key = nullptr;  // null: free
      std::uint8_t size = 0;             // of the key (at most 255)
      char text[inline_size] = {};
      // The slot of key, whose hash is hash.
      static name_slot of(const std::string& key, std::uint64_t hash);
    };
    std::vector<name_slot> slots;
    std::size_t slots_used = 0;
    // Short names the probes found, in the order they were asked (as asked,
    // not folded; the layer probes bare names only): a program looking for
    // a free name asks the same ones again at each run, one more each time,
    // and a name found stays found while the index only grows (a name gone
    // makes it read anew, empty).
    struct found_name {
      std::uint8_t size = 0;
      char text[name_slot::inline_size] = {};
    };
    std::vector<found_name> found_in_order;

    folded_names() = default;
    folded_names(folded_names&&) = default;
    folded_names& operator=(folded_names&&) = default;
    // (Not copied: the slots point into names.)
    folded_names(const folded_names&) = delete;
    folded_names& operator=(const folded_names&) = delete;

    // Adds a host name; of those with one folded form the first in order stays.
    void add(std::string_view name);
    // Whether a name of that folded form is there.
    bool holds(std::string_view folded) const;
  };
  // The index of a directory, read anew when it changed; null when it cannot
  // be read. known: the directory's host status, when the caller just took it.
  folded_names* folded_index(const std::string& directory, const struct stat* known = nullptr);
  // The index of a directory for name probes: at the first probe of a run
  // one that no change can have passed unseen, read anew when needed; null
  // when the directory cannot be read.
  folded_names* probe_index(const std::string& directory);

  // The directory whose name changes the host reports (the one probed last);
  // its inotify instance is closed with it.
  struct directory_watch {
    directory_watch() = default;
    ~directory_watch();
    directory_watch(const directory_watch&) = delete;
    directory_watch& operator=(const directory_watch&) = delete;
    int fd = -1;          // the inotify instance
    int descriptor = -1;  // its watch of directory
    bool failed = false;  // the host gives no watches
    std::string directory;
  };
  // Makes directory the watched one: false when it cannot be watched.
  bool watch_directory(const std::string& directory);
  // Drops every reported change.
  void drain_watch();
  // Adds the names created in the watched directory to index: false when a
  // change needs a new reading (a name gone, events lost, the watch ended).
  bool take_watched_changes(folded_names& index);

  std::unordered_map<std::string, folded_names> indexes_;  // by host directory
  // The directory whose probes form the current run; empty after any file
  // operation (they all flush the handles first) and after a create.
  std::string probe_run_directory_;
  // Its index while the run lasts: whatever drops an index ends the run first.
  folded_names* probe_run_index_ = nullptr;
  // How many names of its found_in_order the run has asked, in order.
  std::size_t probe_run_found_ = 0;
  directory_watch watch_;
  bool index_was_current_ = false;  // the last lookup missed on an index that was up to date
};

}  // namespace dos::host
