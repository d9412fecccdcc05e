// Drive letters over host directories, with one current directory per drive,
// case-folding name lookup and DOS error codes for host errors. The drive
// layer also keeps what lives between calls: directory searches in progress
// and the file handles the programs hold.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bounded_string.h"
#include "platform/host/handle_file.h"
#include "platform/host/read_ahead.h"

namespace dos {
struct dir_entry;
}

namespace dos::host {

inline constexpr int drive_count = 26;  // A to Z

// directory + "/" + name, without doubling the root's "/".
inline std::string host_child(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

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
  // The last part is a plain file (not a link) in a listing still in use,
  // so it was not looked up again: open it without following a link.
  bool listed_file = false;
  bool listed_on_disk = false;  // and that listing is of a disk file system (see directory_listing)
  int listed_directory = -1;    // the listing's open directory

  std::string host_file() const { return host_child(directory, name); }
};

// A file system on a disk (or in memory): its plain files have their real
// length, and read alike with O_NONBLOCK or without (unlike /proc, FUSE or a
// network file system).
bool on_disk_file_system(int fd);

// The entry a located place names, its host status taken through a link: 0,
// 5 when the place is a directory, 2 when nothing is there, or the code of
// the host's failure.
int entry_of(const host_place& place, struct stat& info);

// One reading of a directory: every entry the DOS view can name, with its
// attributes, in listing order. Packed small (20 bytes an entry, the names
// side by side in blocks), so that a directory of a million files takes
// some 35 MiB; searches of the directory share it.
class directory_listing {
 public:
  directory_listing() = default;
  ~directory_listing();
  directory_listing(const directory_listing&) = delete;
  directory_listing& operator=(const directory_listing&) = delete;

  struct listed_entry {
    std::uint32_t size_low = 0;
    std::uint32_t size_high = 0;  // while sort runs, its key
    std::uint32_t time = 0;       // DOS packed date and time
    std::uint32_t name = 0;       // block << 16 | offset
    std::uint8_t attribute = 0;
    std::uint8_t length = 0;  // host names are at most 255 bytes
    bool link = false;        // a link (to a file), not the file itself
    std::uint64_t size() const { return static_cast<std::uint64_t>(size_high) << 32 | size_low; }
  };

  // False when memory ran out (see error): the listing takes no more.
  bool add(std::string_view name, std::uint8_t attribute, std::uint32_t time, std::uint64_t size, bool link);
  // The entry of that exact name, or null.
  const listed_entry* find(std::string_view name) const;
  std::string_view name_of(const listed_entry& entry) const {
    return {blocks_[entry.name >> 16].get() + (entry.name & 0xFFFF), entry.length};
  }
  void sort();
  // Memory ran out while the directory was read: the entries whose names lie
  // in the last block of names go, and that block with them, so that the
  // rest of a walk has room to go on.
  void give_back_last_block();

  std::string directory;             // host path of the directory read
  std::deque<listed_entry> entries;  // no copying as it grows
  // "." and "..", listed first below a drive's root.
  bool dots = false;
  std::uint32_t dot_time = 0;
  std::uint32_t dot_dot_time = 0;
  // On a disk file system: its plain files are read alike with O_NONBLOCK
  // or without (unlike /proc, FUSE or a network file system).
  bool on_disk = false;
  // A failure of the reading (a directory read that broke off, an entry
  // whose status could not be taken, or 8 when memory ran out before the
  // whole directory was read): the search ends with it, after the entries
  // read (those that fitted), instead of with 18.
  int error = 0;
  // The directory as it was read, open (close-on-exec) while the listing
  // lives: its files are opened from here, without walking the path again.
  int fd = -1;

 private:
  static constexpr std::size_t block_size = 65536;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = block_size;  // in the last block
};

class drive_layer {
 public:
  drive_layer();
  ~drive_layer();
  drive_layer(const drive_layer&) = delete;
  drive_layer& operator=(const drive_layer&) = delete;

  // Parses a map such as "C=/;D=/mnt/data" (empty gives C=/) and picks the
  // current drive and directory from the host working directory. False with
  // a one-line message naming the bad entry.
  bool configure(const std::string& map, const std::string& host_cwd, std::string& error);

  // Host directory of the current directory of the current drive.
  std::string current_host_directory() const;

  // An existing file named by a DOS path: 0 and its host path (and, when
  // status is given, its host status, through a link), or the DOS error code
  // (2 missing, 3 path not found, 5 a directory, 152, ...).
  int resolve_file(const bounded_string& dos_path, std::string& host_path, struct stat* status = nullptr);
  // The existing entry a DOS path names (looked up as locate's quick way),
  // its host status taken through a link: 0, or the DOS code (2 missing or
  // an empty name, 3 path not found, 5 the path names a directory, 152, ...).
  int locate_entry(const bounded_string& path, host_place& place, struct stat& info);

  // Full DOS path of a host path ("/usr/bin" with D=/usr gives "D:\bin": case
  // as the host has it); false when it lies on no mapped drive.
  bool to_dos_path(const std::string& host_path, bounded_string& dos_path) const;

  // ---- Drives and current directories.
  int current_drive() const { return current_; }  // 0 = A
  bool mapped(int drive) const;
  // Mapped, and its root an existing directory that can be read.
  bool ready(int drive) const;
  // "C:\DIR\SUB" with host names; letter, colon and backslash alone for a
  // drive that is not there or not ready. drive: 0 = A.
  bounded_string current_dir(int drive) const;
  // The current directory of a drive, as host names below its root.
  const std::vector<std::string>& current_parts(int drive) const { return drives_[drive].parts; }
  // DOS CHDIR with the drive change in front: 0 or the DOS code.
  int change_dir(const bounded_string& path);

  // ---- Paths.
  // How far locate may trust a directory the same path led to a moment ago:
  // checked, its status taken again (directory_status is current); quick,
  // the lookup of the last part alone shows that the way still leads there;
  // for_open, as quick, and a plain file of a listing still in use needs no
  // lookup at all (listed_file: the open shows whether it is still there).
  enum class resolve { checked, quick, for_open };
  // Follows a DOS path to its directory and looks its last part up: 0, or 3
  // (cut, no drive, a missing directory on the way), 152 (not ready).
  int locate(const bounded_string& path, host_place& place, resolve how = resolve::checked);
  // The host name in directory that name stands for: an exact match, else
  // the first one equal with a-z folded; empty when there is none.
  std::string lookup(const std::string& directory, const std::string& name);

  // 0 when an entry of the name exists (any kind), else the DOS code. A name
  // in the current directory is answered from the directory's folded index.
  int name_status(const bounded_string& name);

  // True when path names the regular file that standard output or standard
  // error is (by device and inode, through a link).
  bool is_own_output(const bounded_string& path);

  // ---- Directory searches (the listings live here until the search ends).
  // before_wait, when given, is called before a directory is read from the host.
  int find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry,
                 void (*before_wait)() = nullptr);
  int find_next(dir_entry& entry);
  // Frees the entry's listing, if it still has one.
  void end_search(dir_entry& entry);
  // The drives of the machine in use (for entries that outlive a call).
  static drive_layer* active();

  // ---- File handles over host descriptors. Each gives 0 or the DOS code.
  int open_read_handle(const bounded_string& name, int& handle);
  // Opens a file listed as plain a moment ago: 0, 5 no longer a plain file,
  // 3 when it cannot be opened so (then it is to be looked up afresh).
  int open_listed_file(const host_place& place, int& handle);
  int create_handle(const bounded_string& name, bool only_new, int& handle);
  // With before_wait, as handle_file::read.
  int read_handle(int handle, void* buffer, std::size_t count, std::size_t& done,
                  void (*before_wait)() = nullptr);
  int write_handle(int handle, const void* buffer, std::size_t count);
  int seek_handle(int handle, std::int64_t offset);
  int close_handle(int handle);
  // Pending writes of every handle to the host: before anything that could
  // look at the files from outside, and at the end.
  void flush_handles();

 private:
  struct drive_state {
    bool mapped = false;
    std::string root;                // host directory, no trailing "/" (but "/" itself)
    std::string real_root;           // the same with links resolved, when it exists
    std::vector<std::string> parts;  // its current directory below the root
  };
  struct search_in_progress {
    const dir_entry* owner = nullptr;  // the entry this search belongs to
    std::shared_ptr<const directory_listing> listing;
    std::string pattern;
    std::uint8_t mask = 0;
    std::size_t next = 0;  // 0 and 1 stand for "." and "..", then the entries
  };

  // The mapped drive whose root holds a host path (the longest root wins),
  // with the parts below that root; -1 when none does.
  int drive_holding(const std::vector<std::string>& path, std::vector<std::string>& rest) const;
  // Host path of a directory given as parts below a drive's root.
  std::string host_path(int drive, const std::vector<std::string>& parts) const;
  // Moves the host working directory to the current directory of the current drive.
  void follow_host_directory();
  // Makes a directory of a drive current when the host can enter it: 0, or
  // the DOS code of the failed change (nothing changed then).
  int enter(int drive, const std::vector<std::string>& parts);
  // Opens a directory (flags besides O_DIRECTORY and O_CLOEXEC): one that a
  // search still in use listed in its parent is opened by its name there,
  // never through a link, so that a directory swapped for a link since it
  // was listed is not entered and a walk never leaves its tree; any other
  // by its host path. -1 with errno set when it cannot be opened.
  int open_directory(const std::string& directory, int flags) const;
  // The listing of directory still in use, when it shows a plain file of that name.
  const directory_listing* listed_plain_file(const std::string& directory, const std::string& name) const;
  // Hands the search's next entry that its pattern and mask select to the
  // program's directory entry: 0, or 18 at the end.
  int next_entry(search_in_progress& search, dir_entry& entry) const;
  // The listing of place's directory for pattern (every entry for "*.*",
  // else those pattern selects): the one read last when the directory has
  // not changed since, else read now.
  int list_directory(const host_place& place, const std::string& pattern,
                     std::shared_ptr<const directory_listing>& out, void (*before_wait)());
  // The directory read last, while nothing has changed it.
  struct recent_listing {
    std::string directory;
    std::string pattern;  // empty: every entry
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed_s = 0;
    std::int64_t changed_ns = 0;
    std::shared_ptr<const directory_listing> listing;
  };
  recent_listing recent_listing_;
  // A file of directory is written by this program: its sizes change
  // without the directory's time showing it.
  void note_written(const std::string& directory);
  std::unordered_map<int, std::string> written_directories_;  // by handle

  // Standard output and standard error, as found at the first question
  // (they stay for the run): device and inode of each that is a regular file.
  struct own_output {
    bool file = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  bool outputs_known_ = false;
  std::array<own_output, 2> outputs_{};

  drive_state drives_[drive_count];
  int current_ = 2;           // C
  std::string current_host_;  // current_host_directory(), kept as it changes
  // What folded lookups found in a directory, valid while its modification
  // time stays as it was when the directory was read (or as this layer
  // left it after creating a file there itself).
  struct folded_name_index {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed_s = 0;
    std::int64_t changed_ns = 0;
    // The directory was read at a clock tick later than its last change, so
    // any later change shows as another time (a change in the very tick of
    // the reading might not).
    bool trusted = false;
    // As trusted, and no create of this layer since the reading: no change
    // of another program can have passed unseen.
    bool settled = false;
    std::unordered_map<std::string, std::string> names;  // folded name -> first host name in order
    // Adds a host name; of those with one folded form the first in order stays.
    void add(std::string_view name);
  };
  // The index of a directory, read anew when it changed; null when it cannot
  // be read. known: the directory's host status, when the caller just took it.
  folded_name_index* folded_index(const std::string& directory, const struct stat* known = nullptr);
  // The index of a directory for name probes: at the first probe of a run
  // one that no change can have passed unseen, read anew when needed; null
  // when the directory cannot be read.
  folded_name_index* probe_index(const std::string& directory);
  // The directory whose probes form the current run; empty after any file
  // operation (they all flush the handles first) and after a create.
  std::string probe_run_directory_;
  // The directory whose name changes the host reports (the one probed last).
  struct directory_watch {
    int fd = -1;          // the inotify instance
    int descriptor = -1;  // its watch of directory
    bool failed = false;  // the host gives no watches
    std::string directory;
  };
  directory_watch watch_;
  // Makes directory the watched one: false when it cannot be watched.
  bool watch_directory(const std::string& directory);
  // Drops every reported change.
  void drain_watch();
  // Adds the names created in the watched directory to index: false when a
  // change needs a new reading (a name gone, events lost, the watch ended).
  bool take_watched_changes(folded_name_index& index);
  // lookup, with the directory's host status just taken; entry_status gets the
  // host status of the entry found (not followed).
  std::string lookup_in(const std::string& directory, const struct stat* known, const std::string& name,
                        struct stat* entry_status = nullptr);
  // Directories that paths led to lately, by the parts the path gave (below
  // the drive's root), so that file after file of one directory is found
  // without following its way again.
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
  directory_memo& remember_directory(int drive, const std::vector<std::string>& typed,
                                     const std::vector<std::string>& host_parts, const std::string& directory,
                                     const struct stat& status);
  // For a path from the root whose directory part a memo's text gives: place
  // set to that directory, last to the last part. False when none does.
  bool typed_way(const bounded_string& path, host_place& place, std::string& last);
  // The rest of locate, once place holds the directory: the last part
  // looked up (or found in a listing still in use). quick: the directory
  // came from a memo unchecked, so a last part not found is followed afresh.
  int locate_last(const bounded_string& path, host_place& place, resolve how, bool quick,
                  const std::string& last);
  std::array<directory_memo, 8> resolved_{};
  std::size_t next_resolved_ = 0;
  // A file this layer just created: the index of its directory stays valid.
  void note_created(const std::string& directory, const std::string& name);
  std::unordered_map<std::string, folded_name_index> folded_indexes_;  // by host directory
  bool index_was_current_ = false;  // the last lookup missed on an index that was up to date
  std::vector<std::unique_ptr<search_in_progress>> searches_;
  // An opened descriptor made a read handle when it is a plain file: 0, or
  // 5 (it is closed again). on_disk: known to be on a disk file system,
  // whose plain files take no notice of O_NONBLOCK (the flag need not be
  // cleared) and have their real length.
  int adopt_read_fd(int fd, bool on_disk, int& handle);
  // Makes an open descriptor a handle the program holds: 0, or 8 when there
  // is no memory for it (the descriptor is closed then). size_is_real: as
  // handle_file's.
  int hold_handle(int fd, bool writable, std::uint64_t size, bool size_is_real = true);
  // The handle, or null when the program holds none of that number.
  handle_file* held_handle(int handle);
  std::unordered_map<int, std::unique_ptr<handle_file>> handles_;
  // The next files of the listing a walk opens, read before it asks.
  read_ahead ahead_;
};

}  // namespace dos::host
