// Drive letters over host directories, with one current directory per drive,
// case-folding name lookup and DOS error codes for host errors. The drive
// layer also keeps what lives between calls: directory searches in progress
// and the file handles the programs hold.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/bounded_string.h"
#include "platform/host/handle_file.h"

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
struct Place {
  int drive = 0;                     // 0 = A
  std::vector<std::string> parts;    // host names of the directory below the drive's root
  std::string directory;             // host path of that directory
  std::uint32_t directory_mode = 0;  // its host mode bits
  std::string name;                  // last part: the host's name when found, else as typed
  bool found = false;                // the last part exists

  std::string host_file() const { return host_child(directory, name); }
};

// One entry of a search's listing, as find_next hands it out.
struct ListedEntry {
  std::string name;
  std::uint8_t attribute = 0;
  std::uint32_t time = 0;
  std::uint64_t size = 0;
};

class Drives {
 public:
  Drives();
  ~Drives();
  Drives(const Drives&) = delete;
  Drives& operator=(const Drives&) = delete;

  // Parses a map such as "C=/;D=/mnt/data" (empty gives C=/) and picks the
  // current drive and directory from the host working directory. False with
  // a one-line message naming the bad entry.
  bool configure(const std::string& map, const std::string& host_cwd, std::string& error);

  // Host directory of the current directory of the current drive.
  std::string current_host_directory() const;

  // An existing file named by a DOS path: 0 and its host path, or the DOS
  // error code (2 missing, 3 path not found, 5 a directory, 152, ...).
  int resolve_file(const bounded_string& dos_path, std::string& host_path);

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
  // Follows a DOS path to its directory and looks its last part up: 0, or 3
  // (cut, no drive, a missing directory on the way), 152 (not ready).
  int locate(const bounded_string& path, Place& place);
  // The host name in directory that name stands for: an exact match, else
  // the first one equal with a-z folded; empty when there is none.
  std::string lookup(const std::string& directory, const std::string& name);

  // 0 when an entry of the name exists (any kind), else the DOS code. A name
  // in the current directory is answered from the directory's folded index.
  int name_status(const bounded_string& name);

  // ---- Directory searches (the listings live here until the search ends).
  int find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry);
  int find_next(dir_entry& entry);
  // Frees the entry's listing, if it still has one.
  void end_search(dir_entry& entry);
  // The drives of the machine in use (for entries that outlive a call).
  static Drives* active();

  // ---- File handles over host descriptors. Each gives 0 or the DOS code.
  int open_read_handle(const bounded_string& name, int& handle);
  int create_handle(const bounded_string& name, bool only_new, int& handle);
  int read_handle(int handle, void* buffer, std::size_t count, std::size_t& done);
  int write_handle(int handle, const void* buffer, std::size_t count);
  int seek_handle(int handle, std::int64_t offset);
  int close_handle(int handle);
  // Pending writes of every handle to the host: before anything that could
  // look at the files from outside, and at the end.
  void flush_handles();

 private:
  struct Drive {
    bool mapped = false;
    std::string root;                // host directory, no trailing "/" (but "/" itself)
    std::string real_root;           // the same with links resolved, when it exists
    std::vector<std::string> parts;  // its current directory below the root
  };
  struct Search {
    const dir_entry* owner = nullptr;  // the entry this listing belongs to
    std::vector<ListedEntry> entries;
    std::size_t next = 0;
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
  // Copies a listed entry into the program's directory entry.
  void fill_entry(dir_entry& entry, const ListedEntry& listed) const;
  // The entries of place's directory that pattern and mask select, in listing order.
  int list_directory(const Place& place, const std::string& pattern, std::uint8_t mask,
                     std::vector<ListedEntry>& out);

  Drive drives_[drive_count];
  int current_ = 2;  // C
  // What folded lookups found in a directory, valid while its modification
  // time stays as it was when the directory was read (or as this layer
  // left it after creating a file there itself).
  struct FoldedIndex {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed_s = 0;
    std::int64_t changed_ns = 0;
    // The directory was read at a clock tick later than its last change, so
    // any later change shows as another time (a change in the very tick of
    // the reading might not).
    bool trusted = false;
    // As trusted, and no create of this layer since the reading: the index
    // alone can tell that a name is not there.
    bool settled = false;
    std::unordered_map<std::string, std::string> names;  // folded name -> first host name in order
  };
  // The index of a directory, read anew when it changed; null when it cannot
  // be read. known: the directory's host status, when the caller just took it.
  FoldedIndex* folded_index(const std::string& directory, const struct stat* known = nullptr);
  // The index of a directory for name probes: one that no change can have
  // passed unseen, read anew when needed; null when none can be had now.
  FoldedIndex* probe_index(const std::string& directory);
  // lookup, with the directory's host status just taken.
  std::string lookup_in(const std::string& directory, const struct stat* known, const std::string& name);
  // A file this layer just created: the index of its directory stays valid.
  void note_created(const std::string& directory, const std::string& name);
  std::unordered_map<std::string, FoldedIndex> folded_indexes_;  // by host directory
  bool index_was_current_ = false;  // the last lookup missed on an index that was up to date
  std::vector<std::unique_ptr<Search>> searches_;
  // The handle, or null when the program holds none of that number.
  HandleFile* handle_file(int handle);
  std::unordered_map<int, std::unique_ptr<HandleFile>> handles_;
};

}  // namespace dos::host
