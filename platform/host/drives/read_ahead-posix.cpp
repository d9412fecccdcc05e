#include "platform/host/drives/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/dos.h"
#include "platform/host/drives/change_watch.h"
#include "platform/host/drives/directory_listing.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/signals.h"

namespace dos::host {

struct read_ahead::job {
  enum class stage { queued, running, done, dropped };
  // Keeps the listing, and with it its open directory, while a thread reads.
  std::shared_ptr<const directory_listing> listing;
  std::size_t index = 0;
  bool directory = false;  // a directory to read through, not a file to hand over
  std::size_t want = 0;    // bytes to read at most: the first block, or less
  // Moved on by whoever holds the job: queued to running by a thread (or
  // to dropped by the program), running to done by the thread (or to
  // dropped by the program, and the thread closes what it opened).
  std::atomic<stage> at = stage::queued;
  // Filled in by the thread that reads it.
  bool read = false;    // fd, info and bytes hold the file
  bool waited = false;  // its bytes were not in the host's memory: the disk had to be read
  int fd = -1;
  struct stat info {};
  timespec began{};  // the clock when the reading began
  std::unique_ptr<char[]> bytes;
  std::size_t got = 0;  // bytes read: all of the file up to want

  void close_fd() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Reads a directory and the status of each of its entries, so that the
  // program's own listing of it finds them in the host's caches. Nothing
  // of it is kept.
  void run_directory() const {
    const std::string name(listing->name_of(listing->entries[index]));
    const int opened = ::openat(listing->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* stream = opened >= 0 ? ::fdopendir(opened) : nullptr;
    if (stream == nullptr) {
      if (opened >= 0) ::close(opened);
      return;
    }
    while (const dirent* item = ::readdir(stream)) {
      struct stat ignored {};
      (void)::fstatat(::dirfd(stream), item->d_name, &ignored, AT_SYMLINK_NOFOLLOW);
    }
    ::closedir(stream);
  }

  // Opens and reads the file as the program's own open would find it; any
  // failure leaves read false and nothing open.
  void run() {
    if (directory) return run_directory();
    ::clock_gettime(CLOCK_REALTIME_COARSE, &began);
    const std::string_view name = listing->name_of(listing->entries[index]);
    const std::string path(name);
    fd = ::openat(listing->fd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return close_fd();
    const std::size_t size = std::min(want, static_cast<std::size_t>(info.st_size));
    if (size > 0) {
      bytes.reset(new (std::nothrow) char[size]);
      if (!bytes) return close_fd();
      // Tried first without waiting, to tell whether the disk is at work.
      iovec into{bytes.get(), size};
      if (const ssize_t n = ::preadv2(fd, &into, 1, 0, RWF_NOWAIT); n > 0) {
        got = static_cast<std::size_t>(n);
      } else {
        waited = n < 0 && errno == EAGAIN;
      }
      while (got < size) {
        const ssize_t n = ::pread(fd, bytes.get() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (got < size) {
        bytes.reset();
        return close_fd();
      }
    }
    // Read whole: the program needs no descriptor for it.
    if (got == static_cast<std::size_t>(info.st_size)) close_fd();
    read = true;
  }
};

struct read_ahead::shared_state {
  std::mutex lock;
  std::condition_variable work;  // a job queued, or the end
  std::condition_variable done;  // a job read
  std::deque<std::shared_ptr<job>> queue;
  std::deque<std::shared_ptr<job>> directories;  // taken when no file waits
  bool ending = false;
  std::atomic<unsigned> threads = 0;        // started so far
  unsigned processors = 1;                  // the program may use
  std::atomic<bool> program_waits = false;  // for a job being read: tell it when one is done
};

namespace {

// The processors the program may use.
int usable_processors() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  return ::sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
}

// Threads read ahead once a walk opens its files: one to begin with; one
// more at each read that had to wait for the disk, up to this many, so that
// the disk has several files to fetch at once; and one more whenever the
// program finds its next file not read yet, while a processor is left for
// each (beyond that they would only take turns with the program).
constexpr unsigned most_threads = 8;

// A plain file that a search of this pattern and mask hands out; links are
// left to the program's own open, which follows them.
bool handed_file(const directory_listing& listing, const directory_listing::listed_entry& entry,
                 const std::string& pattern, std::uint8_t mask) {
  const std::uint8_t special = attr_directory | attr_volume | attr_system;
  if ((entry.attribute & special) != 0 || entry.link) return false;
  if ((entry.attribute & attr_hidden) != 0 && (mask & attr_hidden) == 0) return false;
  return wildcard_match(pattern, listing.name_of(entry));
}

// The entry the open just found is the file that was read, and it has not
// changed since the reading began (a change in that very clock tick counts
// as one).
bool same_file(const struct stat& now, const struct stat& read, const timespec& began) {
  const auto same_time = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  const bool before = read.st_ctim.tv_sec < began.tv_sec ||
                      (read.st_ctim.tv_sec == began.tv_sec && read.st_ctim.tv_nsec < began.tv_nsec);
  return before && now.st_dev == read.st_dev && now.st_ino == read.st_ino && now.st_size == read.st_size &&
         now.st_mode == read.st_mode && same_time(now.st_mtim, read.st_mtim) &&
         same_time(now.st_ctim, read.st_ctim);
}

}  // namespace

read_ahead::read_ahead() = default;

read_ahead::~read_ahead() {
  drop_through(static_cast<std::size_t>(-1));
  if (state_ == nullptr) return;
  // The threads end on their own once they see the end; each holds the
  // shared state, so none waits for them here.
  const std::lock_guard<std::mutex> held(state_->lock);
  state_->ending = true;
  state_->queue.clear();
  state_->directories.clear();
  state_->work.notify_all();
}

void read_ahead::start_threads() {
  if (state_ != nullptr) return;
  state_ = std::make_shared<shared_state>();
  try {
    watcher_ = std::make_shared<change_watch>();
  } catch (const std::bad_alloc&) {
    // No watch: each file read ahead is looked at when the program opens it.
  }
  // With one processor the threads would take turns with the program: it
  // reads for itself.
  state_->processors = static_cast<unsigned>(usable_processors());
  if (state_->processors < 2) return;
  add_thread_from_program(state_);
}

void read_ahead::add_thread_from_program(const std::shared_ptr<shared_state>& state) {
  // Signals stay the main thread's: the threads start with all blocked
  // (and the threads they start, too).
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  {
    const std::lock_guard<std::mutex> held(state->lock);
    if (!state->ending) add_thread(state);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void read_ahead::add_thread(const std::shared_ptr<shared_state>& state) {
  try {
    std::thread(work, state).detach();
    ++state->threads;
  } catch (const std::system_error&) {
    // Fewer threads, or none: the program reads for itself.
  }
}

void read_ahead::work(const std::shared_ptr<shared_state>& state) {
  std::unique_lock<std::mutex> held(state->lock);
  while (true) {
    state->work.wait(held,
                     [&] { return state->ending || !state->queue.empty() || !state->directories.empty(); });
    if (state->ending) return;
    std::deque<std::shared_ptr<job>>& from = state->queue.empty() ? state->directories : state->queue;
    std::shared_ptr<job> next = std::move(from.front());
    from.pop_front();
    held.unlock();
    auto queued = job::stage::queued;
    if (next->at.compare_exchange_strong(queued, job::stage::running)) {
      next->run();
      auto running = job::stage::running;
      if (!next->at.compare_exchange_strong(running, job::stage::done)) {
        next->close_fd();  // dropped meanwhile
      } else if (state->program_waits) {
        const std::lock_guard<std::mutex> telling(state->lock);
        state->done.notify_all();
      }
    }
    const bool waited = next->waited;
    next.reset();  // the listing, and its directory, may go now
    held.lock();
    if (waited && state->threads < most_threads && !state->ending) add_thread(state);
  }
}

void read_ahead::drop_through(std::size_t index) {
  if (window_.empty()) return;
  while (!window_.empty() && window_.front()->index <= index) {
    job& dropped = *window_.front();
    window_size_ -= dropped.want;
    // One being read is closed by its thread when it is done.
    if (dropped.at.exchange(job::stage::dropped) == job::stage::done) dropped.close_fd();
    window_.pop_front();
  }
}

void read_ahead::fill_after(const std::shared_ptr<const directory_listing>& from, std::size_t index) {
  if (!engaged_ || state_ == nullptr || state_->threads == 0) return;
  const directory_listing& listing = *from;
  next_to_queue_ = std::max(next_to_queue_, index + 1);
  // Filled in batches, once half of it is taken: each filling wakes the
  // threads, and a wake-up costs more than a file.
  if (window_.size() > window_files / 4 && window_size_ < window_bytes / 4) return;
  std::unique_lock<std::mutex> held(state_->lock, std::defer_lock);
  bool queued = false;
  try {
    while (window_.size() < window_files && window_size_ < window_bytes &&
           next_to_queue_ < listing.entries.size()) {
      const std::size_t at = next_to_queue_++;
      const directory_listing::listed_entry& entry = listing.entries[at];
      if (!handed_file(listing, entry, pattern_, mask_)) continue;
      auto next = std::make_shared<job>();
      next->listing = from;
      next->index = at;
      next->want = static_cast<std::size_t>(std::min<std::uint64_t>(entry.size(), first_block));
      if (!held.owns_lock()) held.lock();
      state_->queue.push_back(next);
      window_.push_back(std::move(next));
      window_size_ += window_.back()->want;
      queued = true;
    }
  } catch (const std::bad_alloc&) {
    // A shorter window: what did not fit is read by the program itself.
  }
  if (queued) state_->work.notify_all();
}

void read_ahead::handed_out(const std::shared_ptr<const directory_listing>& listing,
                            const std::string& pattern, std::uint8_t mask, std::size_t index) {
  if (listing.get() != listed_ || mask != mask_ || pattern != pattern_) {
    drop_through(static_cast<std::size_t>(-1));
    window_size_ = 0;
    listing_.reset();
    listed_ = nullptr;
    try {
      pattern_ = pattern;
    } catch (const std::bad_alloc&) {
      return;  // no read-ahead for this search
    }
    listing_ = listing;
    listed_ = listing.get();
    mask_ = mask;
    next_to_queue_ = 0;
  }
  last_handed_ = index;
  if (engaged_ && state_->threads > 0 && index < listing->entries.size() &&
      (listing->entries[index].attribute & attr_directory) != 0)
    read_directories_after(listing, index);
  // Entries the program passed by are not read for it.
  drop_through(index == 0 ? 0 : index - 1);
  fill_after(listing, index);
}

void read_ahead::read_directories_after(const std::shared_ptr<const directory_listing>& listing,
                                        std::size_t index) {
  if (listing.get() != directories_of_) {
    directories_of_ = listing.get();
    next_directory_ = 0;
  }
  const auto& entries = listing->entries;
  next_directory_ = std::max(next_directory_, index + 1);
  std::size_t ahead = 0;  // directories queued after index
  for (std::size_t at = index + 1; at < next_directory_; ++at)
    ahead += (entries[at].attribute & attr_directory) != 0 && !entries[at].link ? 1 : 0;
  bool queued = false;
  try {
    const std::lock_guard<std::mutex> held(state_->lock);
    while (ahead < directories_ahead && next_directory_ < entries.size()) {
      const std::size_t at = next_directory_++;
      if ((entries[at].attribute & attr_directory) == 0 || entries[at].link) continue;
      auto next = std::make_shared<job>();
      next->listing = listing;
      next->index = at;
      next->directory = true;
      state_->directories.push_back(std::move(next));
      ++ahead;
      queued = true;
    }
  } catch (const std::bad_alloc&) {
    // Fewer directories read ahead.
  }
  if (queued) state_->work.notify_one();
}

bool read_ahead::take(int directory_fd, const std::string& name, file_read& out) {
  const std::shared_ptr<const directory_listing> listing = listing_.lock();
  if (listing == nullptr || listing->fd < 0 || listing->fd != directory_fd ||
      last_handed_ >= listing->entries.size() || listing->name_of(listing->entries[last_handed_]) != name)
    return false;
  if (!engaged_) {
    // The second file a walk opens shows that it opens what it lists.
    if (++opens_seen_ < 2 || !listing->on_disk) return false;
    engaged_ = true;
    start_threads();
    fill_after(listing, last_handed_);
    return false;
  }
  if (window_.empty() || window_.front()->index != last_handed_) return false;
  const std::shared_ptr<job> mine = std::move(window_.front());
  window_.pop_front();
  window_size_ -= mine->want;
  fill_after(listing, last_handed_);
  // Not read yet: the threads are behind the program.
  if (mine->at != job::stage::done && state_->threads < std::min(most_threads, state_->processors - 1))
    add_thread_from_program(state_);
  // Not begun: the program reads it at once itself rather than wait.
  if (auto queued = job::stage::queued; mine->at.compare_exchange_strong(queued, job::stage::dropped))
    return false;
  if (mine->at == job::stage::running) {
    std::unique_lock<std::mutex> held(state_->lock);
    state_->program_waits = true;
    while (mine->at == job::stage::running) {
      state_->done.wait_for(held, std::chrono::milliseconds(100));
      if (mine->at != job::stage::running) break;
      held.unlock();
      check_break();
      held.lock();
    }
    state_->program_waits = false;
  }
  if (!mine->read) return false;
  // A file of one name, in a directory watched since before it was listed,
  // is unchanged while no change was reported; any other is looked at.
  bool unchanged = false;
  if (listing->watch >= 0 && mine->info.st_nlink == 1) {
    unchanged = !listing->watcher->changed(listing->watch);
  } else {
    struct stat now {};
    unchanged = ::fstatat(directory_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                same_file(now, mine->info, mine->began);
  }
  if (!unchanged) {
    mine->close_fd();
    return false;
  }
  out.fd = mine->fd;
  mine->fd = -1;
  out.info = mine->info;
  out.bytes = std::move(mine->bytes);
  out.size = mine->got;
  return true;
}

}  // namespace dos::host
