// Read-ahead for walks. While a program walks a tree, listing each
// directory and opening its files one after another as a search does, a few
// threads list the directories the walk comes to next and open and read the
// first block of the next files, so that the program's own calls find them
// in memory instead of waiting on the host one call at a time.
//
// Nothing of it shows: the program's call still decides. A listing or a
// file is handed over only when it is still what was read: when no change
// was reported under the watch its directory was put under before it was
// read (see change_watch), or, for a file without such a watch, of more
// than one name or mounted over its name, when its entry as the open looks
// at it shows the same device, inode, size and times, and no change since
// the reading began. A listing with an entry that can change unreported (a
// file of more than one name or mounted, a link) is never handed over,
// unless the entry is one of its plain files, left unstated: such an entry
// is described as its file was opened ahead, when the watch vouches for it,
// or else as it is when it is handed out (see directory_listing::state).
// Otherwise, and after any failure of the reading, which is never
// reported, the call goes to the host as without read-ahead. The threads
// start only once a walk has opened two files of its listings.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drives/block_pool.h"
#include "platform/host/drives/directory_listing.h"

namespace dos::host {

class change_watch;

class read_ahead {
 public:
  // The window: at most this many files, and this many bytes of them, read
  // or being read ahead of the program; of each file its first block.
  static constexpr std::size_t window_files = 512;
  static constexpr std::size_t window_bytes = 8 * 1024 * 1024;
  static constexpr std::size_t first_block = 64 * 1024;
  // Of a file of a listing ahead whose length is known only once it is
  // opened (see directory_listing::state), the first bytes read.
  static constexpr std::size_t unstated_block = 8 * 1024;
  // Directories listed ahead of the walk, and their entries, at most.
  static constexpr std::size_t directories_ahead = 16;
  static constexpr std::size_t entries_ahead = 65536;

  read_ahead();
  ~read_ahead();
  read_ahead(const read_ahead&) = delete;
  read_ahead& operator=(const read_ahead&) = delete;

  // A search of the program now goes through listing (read now, kept, or
  // listed ahead): the walk has come to its directory.
  void listed(const std::shared_ptr<const directory_listing>& listing);
  // A search with this pattern and mask handed the program entry index of
  // listing: the files after it that the search will hand out come next.
  void handed_out(const std::shared_ptr<const directory_listing>& listing, const std::string& pattern,
                  std::uint8_t mask, std::size_t index);

  // The listing of directory (its host path) read ahead, when it is still
  // what the directory holds and status (the directory as the program's way
  // found it) is that directory; else null. with_dots: as
  // directory_listing::read.
  std::shared_ptr<const directory_listing> take_listing(const std::string& directory,
                                                        const struct stat& status, bool with_dots);

  // What was read of one file: its open descriptor (the caller's now; -1
  // when the file was read whole and closed), its host length, and its
  // first bytes (all of it when size is the file's).
  struct file_read {
    int fd = -1;
    std::uint64_t length = 0;
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    // Where the bytes' block goes back once the file is closed, and the
    // size it was taken for.
    block_pool* blocks = nullptr;
    std::size_t taken_for = 0;
  };
  // The facts of the unstated entry index of listing, just handed out, as
  // the thread that read its file ahead took them from the file it opened,
  // when the listing's watch vouches for that file: true with them in facts.
  bool facts_of(const directory_listing& listing, std::size_t index, directory_listing::entry_facts& facts);
  // The program opens name in the listed directory directory_fd: true with
  // what was read of it when that is still the file the name stands for.
  bool take(int directory_fd, std::string_view name, file_read& out);
  // The watch that directories are put under before they are listed, once
  // the read-ahead has engaged; null before, or when the host has none.
  const std::shared_ptr<change_watch>& watcher() const { return watcher_; }

 private:
  struct job;
  struct shared_state;
  // One directory of the walk's way down, from its start to where it is.
  struct level {
    std::weak_ptr<const directory_listing> listing;
    const directory_listing* listed = nullptr;           // the same, to compare
    std::size_t entered = static_cast<std::size_t>(-1);  // the subdirectory entered last, if any
    std::size_t queued_to = 0;                           // its files queued up to here
  };

  // Drops the window's jobs of the current listing before entry index.
  void drop_before(std::size_t index);
  // A job of the window let go (the caller takes it out of the window).
  void let_go(job& file);
  // The block of a job no thread is reading (or will) back to the pool.
  void give_back(job& file);
  // Drops every job of the window.
  void drop_window();
  // Drops the window's jobs of listings that are neither the current one
  // nor one listed ahead.
  void drop_not_ahead();
  // Fills the window from the files the walk comes to next: those of the
  // current listing after the entry handed out last, then those of the
  // directories listed ahead, in the order the walk comes to them.
  void fill_window();
  // The directories the walk comes to next, in order: the subdirectories
  // not entered yet of each directory on its way down, innermost first,
  // each followed by those below it that are listed already; queued to be
  // listed, those no longer among them dropped.
  void plan();
  // Plans again when the walk moved or a listing ahead was finished.
  void plan_if_needed();
  // Hands the jobs to the threads (files, or directories to list), and
  // wakes one when none is awake.
  void queue(std::vector<std::shared_ptr<job>>& jobs, bool directories);
  void start_threads();
  // One thread's life: the queued jobs, in order, until the end.
  static void work(const std::shared_ptr<shared_state>& state);
  // One more thread (with the state's lock held).
  static void add_thread(const std::shared_ptr<shared_state>& state);
  // One more thread, started by the program's own thread (reading_ follows).
  void add_thread_from_program();
  // A job the program needs now: true once it is done (waited for while a
  // thread does it; a file not begun yet is read on the program's thread);
  // false when it failed, or is a directory not begun, which is dropped for
  // the program's own search to list.
  bool finished(job& needed);
  // Reads a file job on the program's own thread (see job::run).
  static void read_here(job& file, bool from_memory);
  // A thread more when the program found a job not done yet.
  void behind();
  // While a thread reads the file the program needs, the program reads one
  // of the next files itself, from the host's memory only: with few
  // processors the threads fall behind, and the program's wait does
  // nothing. False when there is none to read.
  bool help_ahead();
  // Files of listing queued so far (see level): the program's own levels
  // and the directories listed ahead keep their count.
  std::size_t* queued_to(const directory_listing* listing);

  std::shared_ptr<shared_state> state_;
  std::shared_ptr<change_watch> watcher_;
  block_pool blocks_;                          // the window's blocks
  std::vector<level> way_;                     // the walk's way down, outermost first
  std::vector<std::shared_ptr<job>> planned_;  // directories to list, in the walk's order
  std::deque<std::shared_ptr<job>> window_;    // files, in the walk's order
  std::size_t window_size_ = 0;                // bytes the window's jobs read at most
  // The listing handed out from last, not kept alive here: its searches
  // hold it (and the jobs of its window).
  std::weak_ptr<const directory_listing> listing_;
  const directory_listing* listed_ = nullptr;  // the same, to compare
  std::size_t last_handed_ = 0;                // index in listing_ of the entry handed out last
  // The pattern and mask of the search handing out, and of the one whose
  // files the walk opens: the files read ahead are those it selects.
  std::string handing_pattern_;
  std::uint8_t handing_mask_ = 0;
  std::string pattern_;
  std::uint8_t mask_ = 0;
  unsigned opens_seen_ = 0;           // opens of the entry just handed out
  std::uint64_t taken_ = 0;           // files handed over so far
  std::uint64_t last_disk_wait_ = 0;  // the count when one had waited for the disk last
  bool engaged_ = false;              // the walk opens its files: read ahead
  bool reading_ = false;              // and a thread reads: the window is filled
  bool replan_ = false;               // the walk moved since the last plan
  unsigned listings_seen_ = 0;        // listings ahead finished as of the last plan
};

}  // namespace dos::host
