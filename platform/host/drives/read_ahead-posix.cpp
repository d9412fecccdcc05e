#include "platform/host/drives/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/host/drives/change_watch.h"
#include "platform/host/drives/directory_listing.h"
#include "platform/host/drives/path_parts.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/outside_contact.h"
#include "platform/host/signals.h"

namespace dos::host {

struct read_ahead::job {
  enum class stage { queued, running, done, dropped };
  // Keeps the listing, and with it its open directory, while a thread reads.
  std::shared_ptr<const directory_listing> listing;
  std::size_t index = 0;
  bool directory = false;  // a directory to list, not a file to hand over
  std::size_t want = 0;    // bytes to read at most: the first block, or less
  // The entry is unstated: the file's status is taken here, from the file opened.
  bool unstated = false;
  // Moved on by whoever holds the job: queued to running by a thread (or
  // to dropped by the program), running to done by the thread (or to
  // dropped by the program, and the thread closes what it opened).
  std::atomic<stage> at = stage::queued;
  // Filled in by the thread that reads it, side by side: the program's
  // thread takes them from the other processor a line of memory at a time.
  bool read = false;            // fd, length and bytes hold the file
  bool waited = false;          // its bytes were not in the host's memory: the disk had to be read
  bool read_from_host = false;  // bytes were read (a file of some length)
  // The directory's watch vouches for the file: a file of one name, not
  // mounted over it (for a stated entry, set as the job is made).
  bool vouched = false;
  int fd = -1;
  std::uint64_t length = 0;  // the file's, as it was read
  std::size_t got = 0;       // bytes read: all of the file up to want
  // Of an unstated entry, what its hand-out needs.
  directory_listing::entry_facts facts;
  // The watch's count of looks once the reading was over: the looks after
  // it judge what was read (see change_watch::changed_after).
  std::uint64_t read_as_of = 0;
  // want bytes, taken with the job by the program's thread, which gives
  // them back too: the threads only fill them (one of a job dropped while a
  // thread read it goes with the job).
  std::unique_ptr<char[]> bytes;
  // Of a file without a watch that vouches for it, to be looked at again
  // when the program opens it, and of an unstated entry: its status, and
  // the clock when the reading began.
  struct stat info {};
  timespec began{};
  // A directory's: its host path, and its listing when it could be read
  // whole under a watch.
  std::string path;
  std::shared_ptr<const directory_listing> listed;
  std::shared_ptr<change_watch> watcher;
  // Its plain files are left unstated (see directory_listing::read). With
  // two processors the one reading thread is what the walk waits for, and
  // a look-up of each name is much of its work; with more, the threads have
  // time to spare, and the program's thread, which would state the entries
  // as it hands them out, is what the walk waits for.
  bool plain_files_unstated = false;
  std::size_t queued_to = 0;  // the program's: files of listed queued so far
  // The program's: read on its own thread, with this count of its
  // exchanges with the outside as the reading ended.
  std::uint64_t read_here_as_of = static_cast<std::uint64_t>(-1);

  job() = default;
  job(const job&) = delete;
  job& operator=(const job&) = delete;
  // A descriptor no one took is closed with the last holder of the job.
  ~job() { close_fd(); }

  void close_fd() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // The listing made, for the program's thread: none while a thread may
  // still be making it.
  const directory_listing* listing_made() const { return at == stage::done ? listed.get() : nullptr; }

  // Lists the directory as the program's own search of it would, every
  // entry, under a watch; only a listing that is whole and can change only
  // as its watch reports is kept.
  void run_directory() {
    const std::string name(listing->name_of(listing->entries[index]));
    const int opened = ::openat(listing->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) return;
    auto made = directory_listing::made();
    made->directory = path;
    // A directory too big to be listed ahead, or not kept open, is left to
    // the program.
    if (made->read(opened, std::string(), true, watcher, false, entries_ahead, plain_files_unstated) != 0 ||
        !made->whole || made->error != 0 || made->watch < 0 || made->fd < 0 || made->outside_changes)
      return;
    listed = std::move(made);
  }

  // The status of the file opened: false when it is not a plain file. An
  // unstated entry's tells whether the directory's watch vouches for it.
  bool take_status(const char* name) {
    if (!unstated) return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bool mounted = false;
    if (!entry_status(fd, "", AT_EMPTY_PATH, info, mounted) || !S_ISREG(info.st_mode)) return false;
    // A plain file: nothing is looked up beside it.
    if (!listing->facts_of(listing->fd, name, info, mounted, facts)) return false;
    vouched = listing->watch >= 0 && !facts.shared;
    return true;
  }

  // Opens and reads the file as the program's own open would find it; any
  // failure leaves read false and nothing open. from_memory: only what the
  // host's memory holds is read (the program's own thread reads ahead).
  void run(bool from_memory = false) {
    if (directory) {
      try {
        run_directory();
      } catch (const std::bad_alloc&) {
        listed.reset();  // not listed ahead: the program lists it itself
      }
      return;
    }
    // Of an unstated entry only the name is read: the program's thread may
    // be stating it meanwhile.
    const directory_listing::listed_entry& entry = listing->entries[index];
    const bool as_listed = vouched && !unstated;
    if (!as_listed) ::clock_gettime(CLOCK_REALTIME_COARSE, &began);
    const std::string_view name = listing->name_of(entry);
    const std::string path_in_directory(name);
    fd = ::openat(listing->fd, path_in_directory.c_str(),
                  O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return;
    if (as_listed) {
      // Watched since before it was listed: a file that is no longer as
      // listed shows as a change, so the listing's status stands in for its own.
      length = entry.size();
    } else if (!take_status(path_in_directory.c_str())) {
      return close_fd();
    } else {
      length = static_cast<std::uint64_t>(info.st_size);
    }
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(want, length));
    if (size > 0) {
      if (!bytes) return close_fd();
      // Tried first without waiting, to tell whether the disk is at work (a
      // file system in memory has no disk; where the host refuses such a
      // read, the time the read takes tells).
      bool may_wait = !listing->in_memory && listing->untold_reads;
      if (!listing->in_memory && !may_wait) {
        iovec into{bytes.get(), size};
        if (const ssize_t n = ::preadv2(fd, &into, 1, 0, RWF_NOWAIT); n > 0) {
          got = static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
          may_wait = true;
          if (errno != EAGAIN) listing->untold_reads = true;
        }
      }
      if (from_memory && !listing->in_memory && got < size) return close_fd();
      const auto before = std::chrono::steady_clock::now();
      while (got < size) {
        const ssize_t n = ::pread(fd, bytes.get() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      // Only a read that took a disk's time counts: the host also declines
      // to read without waiting where its memory holds the bytes.
      waited = may_wait && std::chrono::steady_clock::now() - before > std::chrono::microseconds(100);
      read_from_host = true;
      if (got < size) {
        bytes.reset();
        return close_fd();
      }
    }
    // Read whole: the program needs no descriptor for it.
    if (got == length) close_fd();
    if (listing->watcher != nullptr) read_as_of = listing->watcher->looks();
    read = true;
  }
};

namespace {

// The memory of jobs. A job's block goes back here when its last holder lets
// it go, on whatever thread, and the program's thread takes it again for the
// next job: the host's heap takes a block freed on another thread back only
// through its locks, a job a file. Blocks are kept until the shared state
// ends, which every holder of a job outlives; at most the window's worth.
class job_blocks {
 public:
  job_blocks() = default;
  ~job_blocks() {
    for (void* block : all_) ::operator delete(block);
  }
  job_blocks(const job_blocks&) = delete;
  job_blocks& operator=(const job_blocks&) = delete;

  // A block of size bytes, which is the same for every job (all are made
  // by one allocator for one type). The program's thread only.
  void* take(std::size_t size) {
    if (mine_ == nullptr) mine_ = returned_.exchange(nullptr, std::memory_order_acquire);
    if (mine_ != nullptr) {
      free_block* const block = mine_;
      mine_ = block->next;
      return block;
    }
    void* const block = ::operator new(size);
    try {
      all_.push_back(block);
    } catch (const std::bad_alloc&) {
      ::operator delete(block);
      throw;
    }
    return block;
  }
  // A block back. Any thread.
  void give(void* block) noexcept {
    auto* const freed = static_cast<free_block*>(block);
    freed->next = returned_.load(std::memory_order_relaxed);
    while (!returned_.compare_exchange_weak(freed->next, freed, std::memory_order_release,
                                            std::memory_order_relaxed)) {
    }
  }

 private:
  struct free_block {
    free_block* next;
  };
  std::atomic<free_block*> returned_{nullptr};  // given back, not taken yet
  free_block* mine_ = nullptr;                  // the program's, to take first
  std::vector<void*> all_;                      // every block made
};

// Jobs made with their memory from job_blocks.
template <typename T>
struct job_allocator {
  using value_type = T;
  job_blocks* blocks;
  explicit job_allocator(job_blocks* from) : blocks(from) {}
  template <typename U>
  job_allocator(const job_allocator<U>& other) : blocks(other.blocks) {}
  T* allocate(std::size_t count) { return static_cast<T*>(blocks->take(count * sizeof(T))); }
  void deallocate(T* block, std::size_t) noexcept { blocks->give(block); }
  template <typename U>
  bool operator==(const job_allocator<U>& other) const {
    return blocks == other.blocks;
  }
};

}  // namespace

struct read_ahead::shared_state {
  job_blocks job_memory;  // first: the jobs' memory goes last
  std::mutex lock;
  std::condition_variable work;  // a job queued, or the end
  std::condition_variable done;  // a job read
  std::deque<std::shared_ptr<job>> queue;
  std::deque<std::shared_ptr<job>> directories;  // taken before files: each lets more files be read
  bool ending = false;
  std::atomic<unsigned> listings_done = 0;  // directories listed ahead so far
  // Files read, and of them those that waited for the disk, since the last
  // thread was added (with the lock held).
  unsigned reads = 0;
  unsigned waits = 0;
  std::atomic<unsigned> threads = 0;  // started so far
  unsigned idle = 0;                  // threads waiting for a job
  unsigned processors = 1;            // the program may use
  // The processor the program's thread was on when it last started a thread.
  std::atomic<int> program_cpu = -1;
  std::atomic<bool> program_waits = false;  // for a job being read: tell it when one is done
};

namespace {

// The processors the program may use.
int usable_processors() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  return ::sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
}

// A thread of the read-ahead keeps off the processor the program's thread
// is on: woken by the program, the host would put it there, next to its
// waker, and the program's thread would move and find its caches cold.
// Where that processor is not known, or is the only one, nothing changes.
void keep_off(int program_cpu) {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (program_cpu < 0 || program_cpu >= CPU_SETSIZE || ::sched_getaffinity(0, sizeof usable, &usable) != 0 ||
      !CPU_ISSET(program_cpu, &usable) || CPU_COUNT(&usable) < 2)
    return;
  CPU_CLR(program_cpu, &usable);
  (void)::pthread_setaffinity_np(::pthread_self(), sizeof usable, &usable);  // a hint: no harm if refused
}

// Threads read ahead once a walk opens its files: one to begin with; one
// more whenever a quarter of the reads since the last one had to wait for
// the disk, up to this many, so that the disk has several files to fetch at
// once; and one more whenever the program finds its next file not read
// yet, while a processor is left for each (beyond that they would only take
// turns with the program), up to most_threads_behind.
constexpr unsigned most_threads = 16;
// Each reading thread makes the others slower: every open and close takes
// the process's table of open files, and in a watched directory every
// open, read and close takes the directory's entry. With the files in
// memory and 14 threads, each file cost the threads four times what it
// costs one; with eight, the walk was 5-10 % faster and the processors'
// time nearly half (the program's thread, not the reading, is what it
// waits for).
constexpr unsigned most_threads_behind = 8;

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
  drop_window();
  for (const auto& planned : planned_) planned->at.exchange(job::stage::dropped);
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
  // With one processor the threads would take turns with the program: it
  // reads for itself, and no directory is watched.
  state_->processors = static_cast<unsigned>(usable_processors());
  if (state_->processors < 2) return;
  try {
    watcher_ = std::make_shared<change_watch>();
  } catch (const std::bad_alloc&) {
    // No watch: no listing ahead, and each file read ahead is looked at
    // when the program opens it.
  }
  add_thread_from_program();
}

void read_ahead::add_thread_from_program() {
  // Signals stay the main thread's: the threads start with all blocked
  // (and the threads they start, too).
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  state_->program_cpu = ::sched_getcpu();
  {
    const std::lock_guard<std::mutex> held(state_->lock);
    if (!state_->ending) add_thread(state_);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  reading_ = state_->threads > 0;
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
  keep_off(state->program_cpu);
  // A few jobs at a time, in order: fewer turns at the lock the program
  // fills the queue under.
  constexpr std::size_t batch = 4;
  std::shared_ptr<job> taken[batch];
  std::unique_lock<std::mutex> held(state->lock);
  while (true) {
    ++state->idle;
    state->work.wait(held,
                     [&] { return state->ending || !state->queue.empty() || !state->directories.empty(); });
    --state->idle;
    if (state->ending) return;
    std::size_t count = 0;
    std::deque<std::shared_ptr<job>>& from = state->directories.empty() ? state->queue : state->directories;
    while (count < batch && !from.empty()) {
      taken[count++] = std::move(from.front());
      from.pop_front();
    }
    // Each wakes the next while jobs are left: the program wakes only one.
    const bool more = state->idle > 0 && (!state->queue.empty() || !state->directories.empty());
    held.unlock();
    if (more) state->work.notify_one();
    unsigned reads = 0;
    unsigned waits = 0;
    for (std::size_t i = 0; i < count; ++i) {
      job& next = *taken[i];
      auto queued = job::stage::queued;
      if (next.at.compare_exchange_strong(queued, job::stage::running)) {
        next.run();
        reads += next.read_from_host ? 1 : 0;
        waits += next.waited ? 1 : 0;
        auto running = job::stage::running;
        if (!next.at.compare_exchange_strong(running, job::stage::done)) {
          next.close_fd();  // dropped meanwhile
        } else {
          if (next.directory) ++state->listings_done;
          if (state->program_waits) {
            const std::lock_guard<std::mutex> telling(state->lock);
            state->done.notify_all();
          }
        }
      }
      // (One this thread did not begin may be the program's own to read.)
      taken[i].reset();  // the listing, and its directory, may go now
    }
    held.lock();
    state->reads += reads;
    state->waits += waits;
    // A thread more only while reads keep waiting for the disk: now and
    // then the host keeps a read waiting while its memory holds the bytes,
    // and with few processors a thread taking its turn looks the same.
    if (waits > 0 && state->waits >= 4 && state->waits * 4 >= state->reads && state->threads < most_threads &&
        !state->ending) {
      add_thread(state);
      state->reads = 0;
      state->waits = 0;
    }
  }
}

void read_ahead::behind() {
  if (state_->threads < std::min(most_threads_behind, state_->processors - 1)) add_thread_from_program();
}

bool read_ahead::finished(job& needed) {
  if (needed.at == job::stage::done) return true;
  behind();
  // Not begun: the program does it at once itself rather than wait, a
  // file as a thread would (a directory as its own search would).
  if (auto queued = job::stage::queued; needed.at.compare_exchange_strong(queued, job::stage::running)) {
    if (needed.directory) {
      needed.at = job::stage::dropped;
      return false;
    }
    read_here(needed, false);
    return needed.at == job::stage::done;
  }
  // Most jobs take a few microseconds: looked at for a while before the
  // program sleeps, as being woken costs more than that.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  while (needed.at == job::stage::running && std::chrono::steady_clock::now() < until) {
    if (!help_ahead()) std::this_thread::yield();
  }
  if (needed.at == job::stage::running) {
    std::unique_lock<std::mutex> held(state_->lock);
    state_->program_waits = true;
    while (needed.at == job::stage::running) {
      state_->done.wait_for(held, std::chrono::milliseconds(100));
      if (needed.at != job::stage::running) break;
      held.unlock();
      check_break();
      held.lock();
    }
    state_->program_waits = false;
  }
  return needed.at == job::stage::done;
}

bool read_ahead::help_ahead() {
  // Not while reads wait for the disk: the program would wait on a file it
  // does not need yet.
  if (taken_ - last_disk_wait_ < 256) return false;
  const std::size_t next_few = std::min<std::size_t>(window_.size(), 8);
  for (std::size_t i = 0; i < next_few; ++i) {
    job& next = *window_[i];
    // Where the host cannot tell whether a read waits, the program does not guess.
    if (next.listing->untold_reads) continue;
    if (auto queued = job::stage::queued; !next.at.compare_exchange_strong(queued, job::stage::running))
      continue;
    read_here(next, true);
    return true;
  }
  return false;
}

void read_ahead::read_here(job& file, bool from_memory) {
  file.run(from_memory);
  file.read_here_as_of = outside_contact::count();
  // Not read: the program opens it itself when it comes to it.
  file.at = file.read ? job::stage::done : job::stage::dropped;
}

std::size_t* read_ahead::queued_to(const directory_listing* listing) {
  for (auto step = way_.rbegin(); step != way_.rend(); ++step) {
    if (step->listed == listing) return &step->queued_to;
  }
  for (const auto& planned : planned_) {
    if (planned->listing_made() == listing) return &planned->queued_to;
  }
  return nullptr;
}

void read_ahead::let_go(job& file) {
  window_size_ -= file.want;
  // One being read is closed by its thread when it is done.
  const job::stage was = file.at.exchange(job::stage::dropped);
  if (was == job::stage::done) file.close_fd();
  if (was != job::stage::running) give_back(file);
}

void read_ahead::give_back(job& file) {
  blocks_.give(std::move(file.bytes), file.want);
}

void read_ahead::drop_window() {
  for (const auto& dropped : window_) let_go(*dropped);
  window_.clear();
}

void read_ahead::drop_not_ahead() {
  // The listings ahead, looked up once rather than for each file.
  std::array<const directory_listing*, directories_ahead + 1> ahead_of{};
  std::size_t count = 0;
  ahead_of[count++] = listed_;
  for (const auto& planned : planned_) {
    if (const directory_listing* made = planned->listing_made(); made != nullptr && count < ahead_of.size())
      ahead_of[count++] = made;
  }
  const auto passed = [&](const std::shared_ptr<job>& file) {
    const bool ahead = std::find(ahead_of.begin(), ahead_of.begin() + static_cast<long>(count),
                                 file->listing.get()) != ahead_of.begin() + static_cast<long>(count);
    if (!ahead) let_go(*file);
    return !ahead;
  };
  window_.erase(std::remove_if(window_.begin(), window_.end(), passed), window_.end());
}

void read_ahead::drop_before(std::size_t index) {
  while (!window_.empty() && window_.front()->listing.get() == listed_ && window_.front()->index < index) {
    let_go(*window_.front());
    window_.pop_front();
  }
}

void read_ahead::fill_window() {
  if (!reading_) return;
  // Filled in batches, once half of it is taken, in files and in bytes:
  // each filling wakes the threads, and a wake-up costs more than a file.
  if (window_.size() > window_files / 2 || window_size_ > window_bytes / 2) return;
  std::vector<std::shared_ptr<job>> fresh;  // queued at once, so the threads wait on the lock once
  // Files from one listing, from its count of those queued on.
  const auto fill_from = [&](const std::shared_ptr<const directory_listing>& from, std::size_t& next) {
    const directory_listing& listing = *from;
    while (window_.size() < window_files && window_size_ < window_bytes && next < listing.entries.size()) {
      const std::size_t at = next;
      const directory_listing::listed_entry& entry = listing.entries[at];
      if (!handed_file(listing, entry, pattern_, mask_)) {
        ++next;
        continue;
      }
      auto file = std::allocate_shared<job>(job_allocator<job>(&state_->job_memory));
      file->listing = from;
      file->index = at;
      // An unstated entry's length is known once it is opened: a block
      // that holds most files is read.
      file->unstated = entry.unstated;
      file->vouched = !entry.unstated && listing.watch >= 0 && !entry.shared;
      file->want = entry.unstated
                       ? unstated_block
                       : static_cast<std::size_t>(std::min<std::uint64_t>(entry.size(), first_block));
      if (file->want > 0) {
        file->bytes = blocks_.take(file->want);
        if (!file->bytes) throw std::bad_alloc();
      }
      fresh.push_back(file);
      window_.push_back(std::move(file));
      window_size_ += window_.back()->want;
      ++next;
    }
    return next >= listing.entries.size();
  };
  try {
    const std::shared_ptr<const directory_listing> current = listing_.lock();
    std::size_t* current_count = current != nullptr ? queued_to(current.get()) : nullptr;
    bool on = current == nullptr || current_count == nullptr ||
              fill_from(current, *current_count = std::max(*current_count, last_handed_ + 1));
    // Then the directories listed ahead, up to one not listed yet.
    for (std::size_t i = 0; on && i < planned_.size(); ++i) {
      const job& planned = *planned_[i];
      if (planned.at != job::stage::done) break;
      if (planned.listed != nullptr) on = fill_from(planned.listed, planned_[i]->queued_to);
    }
  } catch (const std::bad_alloc&) {
    // A shorter window: what did not fit is read by the program itself.
  }
  queue(fresh, false);
}

void read_ahead::queue(std::vector<std::shared_ptr<job>>& jobs, bool directories) {
  if (jobs.empty()) return;
  bool all_asleep = false;
  {
    const std::lock_guard<std::mutex> held(state_->lock);
    std::deque<std::shared_ptr<job>>& into = directories ? state_->directories : state_->queue;
    try {
      for (auto& next : jobs) into.push_back(std::move(next));
    } catch (const std::bad_alloc&) {
      // Those not queued are never begun: the program does them itself.
    }
    all_asleep = state_->idle == state_->threads;
  }
  // A thread at work takes the new jobs before it sleeps, and wakes the
  // others: the program wakes one only when none is awake.
  if (all_asleep) state_->work.notify_one();
}

void read_ahead::plan() {
  replan_ = false;
  listings_seen_ = state_->listings_done;
  std::vector<std::shared_ptr<job>> plan;
  std::vector<std::shared_ptr<job>> made;
  std::size_t entries = 0;
  plan.reserve(directories_ahead);
  // A subdirectory of parent, and below it what is listed already; false
  // once the plan is full.
  const auto visit = [&](const auto& self, const std::shared_ptr<const directory_listing>& parent,
                         std::size_t index) -> bool {
    if (plan.size() >= directories_ahead || entries >= entries_ahead) return false;
    std::shared_ptr<job> next;
    for (const auto& planned : planned_) {
      if (planned->listing == parent && planned->index == index) next = planned;
    }
    if (next == nullptr) {
      next = std::allocate_shared<job>(job_allocator<job>(&state_->job_memory));
      next->listing = parent;
      next->index = index;
      next->directory = true;
      next->path = host_child(parent->directory, std::string(parent->name_of(parent->entries[index])));
      next->watcher = watcher_;
      next->plain_files_unstated = state_->processors <= 2;
      made.push_back(next);
    }
    plan.push_back(next);
    if (next->at != job::stage::done || next->listed == nullptr) return true;
    entries += next->listed->entries.size();
    for (const std::uint32_t below : next->listed->subdirectories) {
      if (!self(self, next->listed, below)) return false;
    }
    return true;
  };
  try {
    bool room = true;
    for (auto step = way_.rbegin(); room && step != way_.rend(); ++step) {
      const std::shared_ptr<const directory_listing> listing = step->listing.lock();
      if (listing == nullptr || listing->fd < 0) continue;
      for (const std::uint32_t index : listing->subdirectories) {
        if (step->entered != static_cast<std::size_t>(-1) && index <= step->entered) continue;
        room = visit(visit, listing, index);
        if (!room) break;
      }
    }
  } catch (const std::bad_alloc&) {
    // A shorter plan.
  }
  bool dropped = false;
  for (const auto& planned : planned_) {
    bool kept = false;
    for (const auto& next : plan) kept = kept || next == planned;
    if (!kept) planned->at.exchange(job::stage::dropped);
    // One the walk goes on into is the current listing now, not dropped.
    dropped = dropped || (!kept && planned->listing_made() != listed_);
  }
  planned_ = std::move(plan);
  if (dropped) drop_not_ahead();
  queue(made, true);
}

void read_ahead::plan_if_needed() {
  if (!reading_ || watcher_ == nullptr) return;
  if (replan_ || listings_seen_ != state_->listings_done) plan();
}

void read_ahead::listed(const std::shared_ptr<const directory_listing>& listing) {
  try {
    // The way down is followed also before the read-ahead engages, so that
    // it knows which subdirectories the walk has entered already.
    const std::string& directory = listing->directory;
    const std::size_t slash = directory.rfind('/');
    const std::string_view parent = slash == std::string::npos
                                        ? std::string_view()
                                        : std::string_view(directory).substr(0, slash == 0 ? 1 : slash);
    const std::string_view name =
        slash == std::string::npos ? std::string_view() : std::string_view(directory).substr(slash + 1);
    for (std::size_t k = way_.size(); k-- > 0;) {
      const std::shared_ptr<const directory_listing> at = way_[k].listing.lock();
      if (at == nullptr) continue;
      if (at == listing) {
        way_.resize(k + 1);  // back in a directory of the way
        return;
      }
      if (at->directory == directory) {
        // Listed again, another way: what the walk entered counts afresh.
        way_.resize(k);
        break;
      }
      if (!name.empty() && at->directory == parent) {
        if (const std::size_t index = at->index_of(name); index < at->entries.size()) {
          way_.resize(k + 1);
          way_[k].entered = index;
          break;
        }
      }
      if (k == 0) way_.clear();  // a walk elsewhere
    }
    level next;
    next.listing = listing;
    next.listed = listing.get();
    // A listing read ahead brings its count of files queued.
    for (const auto& planned : planned_) {
      if (planned->listing_made() == listing.get()) next.queued_to = planned->queued_to;
    }
    way_.push_back(next);
    replan_ = true;
  } catch (const std::bad_alloc&) {
    way_.clear();  // nothing planned from a way not known
    replan_ = true;
  }
}

std::shared_ptr<const directory_listing> read_ahead::take_listing(const std::string& directory,
                                                                  const struct stat& status, bool with_dots) {
  if (!with_dots || planned_.empty()) return nullptr;
  for (const auto& planned : planned_) {
    job& mine = *planned;
    if (mine.path != directory) continue;
    if (!finished(mine)) return nullptr;
    std::shared_ptr<const directory_listing> listing = mine.listed;
    if (listing == nullptr || listing->device != status.st_dev || listing->inode != status.st_ino ||
        watcher_->changed_after(listing->watch, listing->read_as_of))
      return nullptr;
    return listing;
  }
  return nullptr;
}

void read_ahead::handed_out(const std::shared_ptr<const directory_listing>& listing,
                            const std::string& pattern, std::uint8_t mask, std::size_t index) {
  if (listing.get() != listed_) {
    listing_ = listing;
    listed_ = listing.get();
    // The window's files before the first of this listing were passed by;
    // without any of it, those of listings no longer ahead are dropped.
    const bool ahead = std::any_of(window_.begin(), window_.end(), [&](const std::shared_ptr<job>& file) {
      return file->listing == listing;
    });
    while (ahead && window_.front()->listing != listing) {
      let_go(*window_.front());
      window_.pop_front();
    }
    if (!ahead) drop_not_ahead();
  }
  if (mask != handing_mask_ || pattern != handing_pattern_) {
    try {
      handing_pattern_ = pattern;
      handing_mask_ = mask;
    } catch (const std::bad_alloc&) {
      handing_pattern_.clear();  // no read-ahead for this search
      handing_mask_ = 0;
    }
  }
  last_handed_ = index;
  // Entries the program passed by are not read for it.
  drop_before(index);
  plan_if_needed();
  fill_window();
}

bool read_ahead::facts_of(const directory_listing& listing, std::size_t index,
                          directory_listing::entry_facts& facts) {
  if (window_.empty()) return false;
  job& mine = *window_.front();
  if (mine.listing.get() != &listing || mine.index != index || !mine.unstated) return false;
  // Taken after the watch began: a change before the search took the
  // listing showed then (the search lists afresh), and one after it may go
  // unseen by the search, as by a search of a listing stated whole.
  if (!finished(mine) || !mine.read || !mine.vouched) return false;
  facts = mine.facts;
  return true;
}

bool read_ahead::take(int directory_fd, std::string_view name, file_read& out) {
  const std::shared_ptr<const directory_listing> listing = listing_.lock();
  if (listing == nullptr || listing->fd < 0 || listing->fd != directory_fd ||
      last_handed_ >= listing->entries.size() || listing->name_of(listing->entries[last_handed_]) != name)
    return false;
  // The files read ahead are those of the search whose files the walk opens.
  if (handing_mask_ != mask_ || handing_pattern_ != pattern_) {
    drop_window();
    try {
      pattern_ = handing_pattern_;
      mask_ = handing_mask_;
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (level& counted : way_) counted.queued_to = 0;
    for (const auto& planned : planned_) planned->queued_to = 0;
  }
  if (!engaged_) {
    // The second file a walk opens shows that it opens what it lists.
    if (++opens_seen_ < 2 || !listing->on_disk) return false;
    engaged_ = true;
    start_threads();
    plan_if_needed();
    fill_window();
    return false;
  }
  plan_if_needed();
  if (window_.empty() || window_.front()->listing != listing || window_.front()->index != last_handed_) {
    fill_window();
    return false;
  }
  const std::shared_ptr<job> mine = std::move(window_.front());
  window_.pop_front();
  window_size_ -= mine->want;
  fill_window();
  if (!finished(*mine) || !mine->read) {
    give_back(*mine);
    return false;
  }
  if (mine->waited) last_disk_wait_ = taken_;
  ++taken_;
  // A file of one name, in a directory watched since before it was listed,
  // is unchanged while no change was reported (by a look after its reading,
  // with no exchange with the outside since); any other (one of more names,
  // or mounted over its name) is looked at.
  bool unchanged = false;
  if (mine->read_here_as_of == outside_contact::count()) {
    // Read on the program's thread with nothing exchanged since: as the
    // open would have found it (see outside_contact).
    unchanged = true;
  } else if (mine->vouched) {
    unchanged = !listing->watcher->changed_after(listing->watch, mine->read_as_of);
  } else {
    struct stat now {};
    unchanged = ::fstatat(directory_fd, std::string(name).c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                same_file(now, mine->info, mine->began);
  }
  if (!unchanged) {
    mine->close_fd();
    give_back(*mine);
    return false;
  }
  out.fd = mine->fd;
  mine->fd = -1;
  out.length = mine->length;
  out.bytes = std::move(mine->bytes);
  out.size = mine->got;
  out.blocks = &blocks_;
  out.taken_for = mine->want;
  // The next file's bytes, written on another processor, come this way
  // while the program works on this one.
  if (!window_.empty()) {
    const job& next = *window_.front();
    if (next.at == job::stage::done && next.bytes) {
      for (std::size_t at = 0; at < next.got; at += 64) __builtin_prefetch(next.bytes.get() + at);
    }
  }
  return true;
}

}  // namespace dos::host
