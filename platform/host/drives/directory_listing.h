// One reading of a directory, as the searches of it share it.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host {

class change_watch;

// The status of name in the directory dir_fd, not through a link (flags:
// more AT_ flags, AT_EMPTY_PATH for the file dir_fd is itself), and whether
// something is mounted over it; false, with errno, when there is none.
bool entry_status(int dir_fd, const char* name, int flags, struct stat& info, bool& mounted);

// Every entry the DOS view can name, with its attributes, in listing order.
// Packed small (20 bytes an entry, the names side by side in blocks), so
// that a directory of a million files takes some 35 MiB.
class directory_listing {
 public:
  directory_listing() = default;
  ~directory_listing();
  // A new listing, its count of holders kept apart from it: the program's
  // thread counts a holder for every file it queues to be read ahead, and
  // the threads reading those files read the listing all the while (its
  // descriptor, its entries); a count beside those would go back and forth
  // between the processors at every file.
  static std::shared_ptr<directory_listing> made() {
    return std::shared_ptr<directory_listing>(new directory_listing);
  }
  directory_listing(const directory_listing&) = delete;
  directory_listing& operator=(const directory_listing&) = delete;

  struct listed_entry {
    std::uint32_t size_low = 0;
    std::uint32_t size_high = 0;  // while sort runs, its key
    std::uint32_t time = 0;       // DOS packed date and time
    std::uint32_t name = 0;       // block << 16 | offset
    std::uint8_t attribute = 0;
    std::uint8_t length = 0;  // host names are at most 255 bytes
    bool link : 1 = false;    // a link (to a file), not the file itself
    bool shared : 1 = false;  // a file of more than one name, or mounted over its name
    bool output : 1 = false;  // the file standard output or standard error goes to (see own_output)
    // A plain file by its directory entry, whose status is not taken yet:
    // attribute holds what its name tells, size and time nothing (see state).
    bool unstated : 1 = false;
    std::uint64_t size() const { return static_cast<std::uint64_t>(size_high) << 32 | size_low; }
  };

  // Reads the directory opened (the descriptor is the listing's to close),
  // every entry, or only those pattern selects when it is not empty; with
  // dots, the times of "." and "..". Puts the directory under watch_with's
  // watch first, when given. program_thread: on the program's own thread,
  // where a break is looked for now and then. 0, or the DOS code when the
  // directory cannot be read at all; a failure partway is kept in error.
  // most_entries, when not 0, stops the reading there (whole is false then).
  // plain_files_unstated: the entries the directory names as plain files
  // are left unstated, for the threads that open them to take their status
  // from the file opened (not where standard output or standard error goes
  // to a file, which each entry is compared with).
  int read(int opened, const std::string& pattern, bool with_dots,
           const std::shared_ptr<change_watch>& watch_with, bool program_thread, std::size_t most_entries = 0,
           bool plain_files_unstated = false);
  // What the listing holds of an entry besides its name.
  struct entry_facts {
    std::uint8_t attribute = 0;
    std::uint32_t time = 0;
    std::uint64_t size = 0;
    bool link = false;
    bool shared = false;
    bool output = false;
  };
  // The facts of the entry name of the open directory dir_fd, which is
  // this listing's, from info, its status not through a link: false when
  // the listing leaves the entry out. Any thread.
  bool facts_of(int dir_fd, const char* name, struct stat& info, bool mounted, entry_facts& facts) const;
  // Gives the unstated entry index its facts: known, those of its file as
  // a thread opened it, when the watch vouches for that file; else those
  // of its status by name now. False when the name no longer stands for
  // an entry the listing would hold (gone, a link to a directory or to
  // nothing). The program's thread only, before it hands the entry out:
  // the entry is written in place, and the threads reading ahead read only
  // the names of a listing in use (a job of theirs is given what it needs).
  bool state(std::size_t index, const entry_facts* known) const;
  // False when memory ran out (see error): the listing takes no more.
  bool add(std::string_view name, std::uint8_t attribute, std::uint32_t time, std::uint64_t size, bool link,
           bool shared = false, bool output = false);
  // The entry of that exact name, or null.
  const listed_entry* find(std::string_view name) const;
  // Its place in entries, or -1 (as std::size_t).
  std::size_t index_of(std::string_view name) const;
  std::string_view name_of(const listed_entry& entry) const {
    return {blocks_[entry.name >> 16].get() + (entry.name & 0xFFFF), entry.length};
  }
  void sort();
  // Memory ran out while the directory was read: the entries whose names lie
  // in the last block of names go, and that block with them, so that the
  // rest of a walk has room to go on.
  void give_back_last_block();

  std::string directory;                      // host path of the directory read
  std::deque<listed_entry> entries;           // no copying as it grows
  std::vector<std::uint32_t> subdirectories;  // indexes of the entries that are directories, not links
  timespec reading{};                         // the clock when the reading began
  // "." and "..", listed first below a drive's root.
  bool dots = false;
  std::uint32_t dot_time = 0;
  std::uint32_t dot_dot_time = 0;
  // On a disk file system: its plain files are read alike with O_NONBLOCK
  // or without (unlike /proc, FUSE or a network file system).
  bool on_disk = false;
  // On a file system in memory (tmpfs, ramfs): a read never waits.
  bool in_memory = false;
  // The host refused a read of its files that does not wait (overlayfs
  // does): the read-ahead times its reads instead. Any thread.
  mutable std::atomic<bool> untold_reads = false;
  // A failure of the reading (a directory read that broke off, an entry
  // whose status could not be taken, or 8 when memory ran out before the
  // whole directory was read): the search ends with it, after the entries
  // read (those that fitted), instead of with 18.
  int error = 0;
  // The directory as it was read, open (close-on-exec) while the listing
  // lives: its files are opened from here, without walking the path again.
  int fd = -1;
  std::uint64_t device = 0;  // and its identity
  std::uint64_t inode = 0;
  // An entry whose status can change with no change in this directory: a
  // file of more than one name or mounted over its name, or a link.
  bool outside_changes = false;
  bool whole = true;  // every entry was read (see read's most_entries)
  // The watch the directory was put under before it was read (-1: none),
  // ended with the listing.
  std::shared_ptr<change_watch> watcher;
  int watch = -1;
  // The watch's count of looks once the reading was over (see
  // change_watch::changed_after).
  std::uint64_t read_as_of = 0;

 private:
  // Blocks of names grow from the first to the largest, so that a small
  // directory takes little memory; an offset in a block fits 16 bits.
  static constexpr std::size_t first_block_size = 4096;
  static constexpr std::size_t block_size = 65536;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t last_size_ = 0;  // of the last block
  std::size_t used_ = 0;       // in the last block
};

}  // namespace dos::host
