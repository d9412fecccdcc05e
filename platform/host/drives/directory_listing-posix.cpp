// The packed directory listing: the reading of a directory (attributes as
// DOS would show them from the host entries), its entries, their names in
// blocks, and the listing order.
#include "platform/host/drives/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "platform/dos.h"
#include "platform/host/drives/change_watch.h"
#include "platform/host/drives/file_system.h"
#include "platform/host/drives/own_output.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/errors.h"
#include "platform/host/outside_contact.h"
#include "platform/host/signals.h"

namespace dos::host {

namespace {

// The local time of a host time. A quarter of a local hour in one zone
// offset is converted once: the files of a directory seldom differ by more.
// (Kept by each thread, as the read-ahead lists directories too.)
bool local_time(std::time_t when, std::tm& local) {
  thread_local std::time_t quarter_first = 1;
  thread_local std::time_t quarter_last = 0;
  thread_local std::tm quarter_start{};
  if (when >= quarter_first && when <= quarter_last) {
    const auto into = static_cast<int>(when - quarter_first);
    local = quarter_start;
    local.tm_min += into / 60;
    local.tm_sec += into % 60;
    return true;
  }
  if (::localtime_r(&when, &local) == nullptr) return false;
  const std::time_t first = when - (local.tm_min % 15) * 60 - local.tm_sec;
  const std::time_t last = first + 899;
  std::tm at_first{};
  std::tm at_last{};
  // Kept only when both ends show one offset and plain minutes and seconds.
  if (local.tm_sec < 60 && ::localtime_r(&first, &at_first) != nullptr &&
      ::localtime_r(&last, &at_last) != nullptr && at_first.tm_gmtoff == local.tm_gmtoff &&
      at_last.tm_gmtoff == local.tm_gmtoff && at_first.tm_sec == 0 && at_last.tm_sec == 59 &&
      at_last.tm_min == at_first.tm_min + 14 && at_last.tm_hour == at_first.tm_hour) {
    quarter_first = first;
    quarter_last = last;
    quarter_start = at_first;
  }
  return true;
}

// DOS packed date and time of a host time, within what DOS can store.
std::uint32_t packed_time(std::time_t when) {
  std::tm local{};
  if (!local_time(when, local)) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00
  if (year > 2107) return 0xFF9FBF7Du;              // 2107-12-31 23:59:58
  return (static_cast<std::uint32_t>(year - 1980) << 25) |
         (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<std::uint32_t>(local.tm_mday) << 16) |
         (static_cast<std::uint32_t>(local.tm_hour) << 11) | (static_cast<std::uint32_t>(local.tm_min) << 5) |
         static_cast<std::uint32_t>(local.tm_sec / 2);
}

std::uint8_t attributes_of(std::string_view name, const struct stat& info) {
  std::uint8_t attribute = 0;
  if (S_ISDIR(info.st_mode)) {
    attribute |= attr_directory;
  } else if (S_ISREG(info.st_mode)) {
    attribute |= attr_archive;
  } else {
    attribute |= attr_system;  // device, FIFO, socket
  }
  if ((info.st_mode & S_IWUSR) == 0) attribute |= attr_read_only;
  if (!name.empty() && name[0] == '.') attribute |= attr_hidden;
  return attribute;
}

// Names the DOS view cannot give back unchanged: a backslash would split
// them, a colon second would make them a drive.
bool nameable(std::string_view name) {
  return name.find('\\') == std::string::npos && !(name.size() >= 2 && name[1] == ':');
}

}  // namespace

bool entry_status(int dir_fd, const char* name, int flags, struct stat& info, bool& mounted) {
  mounted = false;
  struct statx details {};
  if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | flags, STATX_BASIC_STATS, &details) != 0) {
    // Gone is gone; on a host without statx, or in a sandbox that forbids
    // it, the status alone tells.
    return errno != ENOENT && ::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW | flags) == 0;
  }
  mounted = (details.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
            (details.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  info.st_dev = ::makedev(details.stx_dev_major, details.stx_dev_minor);
  info.st_ino = static_cast<ino_t>(details.stx_ino);
  info.st_mode = details.stx_mode;
  info.st_nlink = details.stx_nlink;
  info.st_size = static_cast<off_t>(details.stx_size);
  info.st_mtim = {static_cast<time_t>(details.stx_mtime.tv_sec),
                  static_cast<long>(details.stx_mtime.tv_nsec)};
  return true;
}

static_assert(sizeof(directory_listing::listed_entry) == 20,
              "a listing of a million files stays near 35 MiB");

int directory_listing::read(int opened, const std::string& pattern, bool with_dots,
                            const std::shared_ptr<change_watch>& watch_with, bool program_thread,
                            std::size_t most_entries, bool plain_files_unstated) {
  ::clock_gettime(CLOCK_REALTIME_COARSE, &reading);
  DIR* stream = ::fdopendir(opened);
  if (stream == nullptr) {
    const int failure = errno;
    ::close(opened);
    return dos_code_for_directory(failure);
  }
  // Closed however the reading ends, also when memory runs out in it.
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(stream, ::closedir);
  const int dir_fd = ::dirfd(stream);
  const file_system_kind holder = file_system_of(dir_fd);
  on_disk = holder != file_system_kind::other;
  in_memory = holder == file_system_kind::memory;
  if (struct stat self{}; ::fstat(dir_fd, &self) == 0) {
    device = static_cast<std::uint64_t>(self.st_dev);
    inode = static_cast<std::uint64_t>(self.st_ino);
  }
  // A directory that can be read but not searched gives names whose files
  // cannot be reached: refused as a whole, as one that cannot be read.
  if (::faccessat(dir_fd, ".", X_OK, AT_EACCESS) != 0) return dos_code_for_directory(errno);
  // Watched from before its reading, so that what is read ahead of it is
  // known to be unchanged without a look at each file.
  if (watch_with != nullptr && on_disk) {
    watch = watch_with->watch(dir_fd);
    if (watch >= 0) watcher = watch_with;
  }
  // An entry unstated has the attributes its name tells of a plain file.
  const bool unstated_plain = plain_files_unstated && !own_output::of_this_run().any();
  struct stat plain_file {};
  plain_file.st_mode = S_IFREG | S_IWUSR;
  unsigned seen = 0;
  while (true) {
    errno = 0;
    const dirent* item = ::readdir(stream);
    if (item == nullptr) {
      // A reading that fails partway ends the listing with its failure, not as a clean end.
      if (errno != 0) error = dos_code_from_errno(errno);
      break;
    }
    if (program_thread && (++seen & 1023) == 0) check_break();
    const std::string_view name(item->d_name);
    if (name == "." || name == ".." || !nameable(name)) continue;
    if (!pattern.empty() && !wildcard_match(pattern, name)) continue;
    if (most_entries != 0 && entries.size() >= most_entries) {
      whole = false;  // one more than it may take
      break;
    }
    if (unstated_plain && item->d_type == DT_REG) {
      if (!add(name, attributes_of(name, plain_file), 0, 0, false)) break;
      entries.back().unstated = true;
      continue;
    }
    // Each entry by its name in the open directory, not by its full path.
    struct stat info {};
    bool mounted = false;
    if (!entry_status(dir_fd, item->d_name, 0, info, mounted)) {
      // Gone since the reading, it is simply not there; any other failure
      // is the search's, after the entries that could be read.
      if (errno != ENOENT && error == 0) error = dos_code_from_errno(errno);
      continue;
    }
    entry_facts facts;
    const bool kept = facts_of(dir_fd, item->d_name, info, mounted, facts);
    outside_changes = outside_changes || facts.link || facts.shared;
    if (kept && !add(name, facts.attribute, facts.time, facts.size, facts.link, facts.shared, facts.output))
      break;
  }
  if (with_dots) {
    struct stat dot {};
    struct stat dot_dot {};
    if (::fstatat(dir_fd, ".", &dot, 0) == 0 && ::fstatat(dir_fd, "..", &dot_dot, 0) == 0) {
      dots = true;
      dot_time = packed_time(dot.st_mtime);
      dot_dot_time = packed_time(dot_dot.st_mtime);
    }
  }
  if (watcher != nullptr) read_as_of = watcher->looks();
  fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  sort();
  try {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if ((entries[i].attribute & attr_directory) != 0 && !entries[i].link)
        subdirectories.push_back(static_cast<std::uint32_t>(i));
    }
  } catch (const std::bad_alloc&) {
    subdirectories.clear();  // only the read-ahead follows them: it reads no further
  }
  return 0;
}

bool directory_listing::facts_of(int dir_fd, const char* name, struct stat& info, bool mounted,
                                 entry_facts& facts) const {
  facts.link = S_ISLNK(info.st_mode);
  // A file mounted over its name changes as its own directory sees it,
  // like one of more than one name.
  facts.shared = S_ISREG(info.st_mode) &&
                 (info.st_nlink > 1 || mounted || static_cast<std::uint64_t>(info.st_dev) != device);
  // A link to a file is that file; one to a directory (or to nothing) is
  // left out, so no walk loops or leaves its tree.
  if (facts.link && (::fstatat(dir_fd, name, &info, 0) != 0 || S_ISDIR(info.st_mode))) return false;
  facts.attribute = attributes_of(name, info);
  facts.time = packed_time(info.st_mtime);
  facts.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  facts.output = own_output::of_this_run().is(info);
  return true;
}

bool directory_listing::state(std::size_t index, const entry_facts* known) const {
  // The one place an entry changes once the listing is made: see the header.
  auto& entry = const_cast<listed_entry&>(entries[index]);
  entry_facts facts;
  if (known != nullptr) {
    facts = *known;
  } else {
    // Looked up in the open directory: a listing without one is never left
    // with unstated entries (the read-ahead drops it).
    char lookup[256];
    const std::size_t length = name_of(entry).copy(lookup, sizeof lookup - 1);
    lookup[length] = '\0';
    struct stat info {};
    bool mounted = false;
    const outside_contact::exchange contact;
    if (fd < 0 || !entry_status(fd, lookup, 0, info, mounted) || !facts_of(fd, lookup, info, mounted, facts))
      return false;
  }
  entry.size_low = static_cast<std::uint32_t>(facts.size);
  entry.size_high = static_cast<std::uint32_t>(facts.size >> 32);
  entry.time = facts.time;
  entry.attribute = facts.attribute;
  entry.link = facts.link;
  entry.shared = facts.shared;
  entry.output = facts.output;
  entry.unstated = false;
  return true;
}

std::size_t directory_listing::index_of(std::string_view name) const {
  auto at = std::lower_bound(
      entries.begin(), entries.end(), name,
      [this](const listed_entry& entry, std::string_view n) { return listing_order(name_of(entry), n); });
  return at != entries.end() && name_of(*at) == name ? static_cast<std::size_t>(at - entries.begin())
                                                     : static_cast<std::size_t>(-1);
}

directory_listing::~directory_listing() {
  if (watcher != nullptr) {
    watcher->release(watch, fd);
  } else if (fd >= 0) {
    ::close(fd);
  }
}

bool directory_listing::add(std::string_view name, std::uint8_t attribute, std::uint32_t time,
                            std::uint64_t size, bool link, bool shared, bool output) try {
  if (used_ + name.size() > last_size_) {
    const std::size_t next = last_size_ == 0 ? first_block_size : std::min(last_size_ * 2, block_size);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(next));
    last_size_ = next;
    used_ = 0;
  }
  listed_entry entry;
  entry.size_low = static_cast<std::uint32_t>(size);
  entry.size_high = static_cast<std::uint32_t>(size >> 32);
  entry.time = time;
  entry.name = static_cast<std::uint32_t>((blocks_.size() - 1) << 16 | used_);
  entry.attribute = attribute;
  entry.length = static_cast<std::uint8_t>(name.size());
  entry.link = link;
  entry.shared = shared;
  entry.output = output;
  std::memcpy(blocks_.back().get() + used_, name.data(), name.size());
  used_ += name.size();
  entries.push_back(entry);
  return true;
} catch (const std::bad_alloc&) {
  // A smaller listing: the search hands out what fitted, then ends with 8.
  give_back_last_block();
  if (error == 0) error = error_no_memory;
  return false;
}

void directory_listing::give_back_last_block() {
  if (blocks_.empty()) return;
  const auto last = static_cast<std::uint32_t>(blocks_.size() - 1);
  while (!entries.empty() && entries.back().name >> 16 == last) entries.pop_back();
  blocks_.pop_back();
  used_ = last_size_;  // the next name takes a new block
}

const directory_listing::listed_entry* directory_listing::find(std::string_view name) const {
  const std::size_t at = index_of(name);
  return at < entries.size() ? &entries[at] : nullptr;
}

namespace {

// Four folded bytes of name from at on, zeros past its end, as a number that
// orders as listing_order does when the bytes before at are equal.
std::uint32_t order_key(std::string_view name, std::size_t at) {
  std::uint32_t key = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    key <<= 8;
    if (i < name.size()) key |= static_cast<unsigned char>(fold_letter(name[i]));
  }
  return key;
}

using entry_iterator = std::deque<directory_listing::listed_entry>::iterator;

// Puts [begin, end), whose names are equal folded before at, in listing
// order: by the key of their next four bytes, then each run of one key by
// the bytes after it. Each name is touched once a level, not at every
// comparison: a big directory's names lie scattered in memory, and each
// one touched costs a cache miss. The key is kept in size_high meanwhile.
void sort_from(const directory_listing& listing, const entry_iterator& begin, const entry_iterator& end,
               std::size_t at) {
  for (auto entry = begin; entry != end; ++entry) entry->size_high = order_key(listing.name_of(*entry), at);
  std::sort(begin, end, [](const auto& a, const auto& b) { return a.size_high < b.size_high; });
  for (auto run = begin; run != end;) {
    auto run_end = run;
    bool longer = false;  // a name goes on past the key
    while (run_end != end && run_end->size_high == run->size_high) {
      longer = longer || listing.name_of(*run_end).size() > at + 4;
      ++run_end;
    }
    if (run_end - run > 1) {
      if (longer) {
        sort_from(listing, run, run_end, at + 4);
      } else {
        // Equal folded: the host's own bytes decide.
        std::sort(run, run_end, [&listing](const auto& a, const auto& b) {
          return listing_order(listing.name_of(a), listing.name_of(b));
        });
      }
    }
    run = run_end;
  }
}

}  // namespace

void directory_listing::sort() {
  // The sort keeps its keys in size_high: the few high halves that are not
  // zero are kept aside by name meanwhile.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> high_halves;  // name, size_high
  for (const listed_entry& entry : entries) {
    if (entry.size_high != 0) high_halves.emplace_back(entry.name, entry.size_high);
  }
  sort_from(*this, entries.begin(), entries.end(), 0);
  std::sort(high_halves.begin(), high_halves.end());
  for (listed_entry& entry : entries) {
    entry.size_high = 0;
    if (high_halves.empty()) continue;
    auto kept = std::lower_bound(high_halves.begin(), high_halves.end(), std::make_pair(entry.name, 0u));
    if (kept != high_halves.end() && kept->first == entry.name) entry.size_high = kept->second;
  }
}

}  // namespace dos::host
