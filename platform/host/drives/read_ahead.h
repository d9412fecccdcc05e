// Read-ahead for walks. While a program opens the files of a directory
// listing one after another, as a search over a tree does, a few threads
// open the next files of that listing and read their first block, so that
// the program's own open and first read find them in memory instead of
// waiting on the host one call at a time.
//
// Nothing of it shows: the program's open still decides. A file is handed
// over only when it is still the very file that was read, unchanged: when
// no change was reported under the watch its directory was put under before
// it was listed (see change_watch), or, without such a watch or for a file
// of more than one name, when its entry as the open looks at it shows the
// same device, inode, size and times, and no change since the reading
// began. Otherwise, and after any failure of the reading, which is never
// reported, the open goes to the host as without read-ahead. The threads
// start only once a walk has opened two files of its listings.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace dos::host {

class change_watch;
class directory_listing;

class read_ahead {
 public:
  // The window: at most this many files, and this many bytes of them, read
  // or being read ahead of the program; of each file its first block.
  static constexpr std::size_t window_files = 64;
  static constexpr std::size_t window_bytes = 4 * 1024 * 1024;
  static constexpr std::size_t first_block = 64 * 1024;
  // Subdirectories read through ahead of the walk's descent into them.
  static constexpr std::size_t directories_ahead = 2;

  read_ahead();
  ~read_ahead();
  read_ahead(const read_ahead&) = delete;
  read_ahead& operator=(const read_ahead&) = delete;

  // A search with this pattern and mask handed the program entry index of
  // listing: the files after it that the search will hand out come next.
  void handed_out(const std::shared_ptr<const directory_listing>& listing, const std::string& pattern,
                  std::uint8_t mask, std::size_t index);

  // What was read of one file: its open descriptor (the caller's now; -1
  // when the file was read whole and closed), its host status, and its
  // first bytes (all of it when size is the file's).
  struct file_read {
    int fd = -1;
    struct stat info {};
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  // The program opens name in the listed directory directory_fd: true with
  // what was read of it when that is still the file the name stands for.
  bool take(int directory_fd, const std::string& name, file_read& out);
  // The watch that directories are put under before they are listed, once
  // the read-ahead has engaged; null before, or when the host has none.
  const std::shared_ptr<change_watch>& watcher() const { return watcher_; }

 private:
  struct job;
  struct shared_state;
  // Drops the window's jobs up to and including entry index (all when
  // index is past them): their descriptors are closed.
  void drop_through(std::size_t index);
  // Fills the window from the entries after index of the current listing.
  void fill_after(const std::shared_ptr<const directory_listing>& listing, std::size_t index);
  void start_threads();
  // Queues the subdirectories of listing after entry index to be read
  // through, up to directories_ahead of them.
  void read_directories_after(const std::shared_ptr<const directory_listing>& listing, std::size_t index);
  // One thread's life: the queued jobs, in order, until the end.
  static void work(const std::shared_ptr<shared_state>& state);
  // One more thread (with the state's lock held).
  static void add_thread(const std::shared_ptr<shared_state>& state);
  // One more thread, started by the program's own thread.
  static void add_thread_from_program(const std::shared_ptr<shared_state>& state);

  std::shared_ptr<shared_state> state_;
  std::shared_ptr<change_watch> watcher_;
  std::deque<std::shared_ptr<job>> window_;  // in listing order
  std::size_t window_size_ = 0;              // bytes the window's jobs read at most
  // The listing handed out from last, not kept alive here: its searches
  // hold it (and the jobs of its window).
  std::weak_ptr<const directory_listing> listing_;
  const directory_listing* listed_ = nullptr;  // the same, to compare
  std::string pattern_;
  std::uint8_t mask_ = 0;
  std::size_t last_handed_ = 0;  // index in listing_ of the entry handed out last
  std::size_t next_to_queue_ = 0;
  const directory_listing* directories_of_ = nullptr;  // whose subdirectories are read ahead
  std::size_t next_directory_ = 0;
  unsigned opens_seen_ = 0;  // opens of the entry just handed out
  bool engaged_ = false;     // the walk opens its files: read ahead
};

}  // namespace dos::host
