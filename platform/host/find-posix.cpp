// Directory search: the matching entries of one directory, listed once in
// name order ("." and ".." first) and handed out by find_next. Attributes
// come from the host entry as DOS would show them.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/dos.h"
#include "platform/host/drives.h"
#include "platform/host/errors.h"
#include "platform/host/machine.h"
#include "platform/host/path_parts.h"
#include "platform/host/wildcard.h"

namespace dos::host {

namespace {

// The local time of a host time. A quarter of a local hour in one zone
// offset is converted once: the files of a directory seldom differ by more.
bool local_time(std::time_t when, std::tm& local) {
  static std::time_t quarter_first = 1;
  static std::time_t quarter_last = 0;
  static std::tm quarter_start{};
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

// A file system on a disk (or in memory), whose plain files read alike
// with O_NONBLOCK or without.
bool disk_file_system(unsigned long type) {
  switch (type) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0x01021994UL:  // tmpfs
    case 0x858458F6UL:  // ramfs
    case 0x794C7630UL:  // overlayfs
    case 0xF2F52010UL:  // F2FS
    case 0x2FC12FC1UL:  // ZFS
    case 0xCA451A4EUL:  // bcachefs
    case 0x4D44UL:      // FAT
    case 0x2011BAB0UL:  // exFAT
    case 0x7366746EUL:  // NTFS
    case 0x9660UL:      // ISO 9660
    case 0x73717368UL:  // SquashFS
      return true;
    default:
      return false;
  }
}

}  // namespace

bool on_disk_file_system(int fd) {
  struct statfs file_system {};
  return ::fstatfs(fd, &file_system) == 0 && disk_file_system(file_system.f_type);
}

namespace {

// Hidden, system and directory entries need their bit in the mask.
bool mask_admits(std::uint8_t attribute, std::uint8_t mask) {
  const std::uint8_t special = attr_hidden | attr_system | attr_directory | attr_volume;
  return (attribute & special & ~mask) == 0;
}

// Names the DOS view cannot give back unchanged: a backslash would split
// them, a colon second would make them a drive.
bool nameable(std::string_view name) {
  return name.find('\\') == std::string::npos && !(name.size() >= 2 && name[1] == ':');
}

}  // namespace

directory_listing::~directory_listing() {
  if (fd >= 0) ::close(fd);
}

bool directory_listing::add(std::string_view name, std::uint8_t attribute, std::uint32_t time,
                            std::uint64_t size, bool link) try {
  if (used_ + name.size() > block_size) {
    blocks_.push_back(std::make_unique<char[]>(block_size));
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
  used_ = block_size;
}

const directory_listing::listed_entry* directory_listing::find(std::string_view name) const {
  auto at = std::lower_bound(
      entries.begin(), entries.end(), name,
      [this](const listed_entry& entry, std::string_view n) { return listing_order(name_of(entry), n); });
  return at != entries.end() && name_of(*at) == name ? &*at : nullptr;
}

const directory_listing* drive_layer::listed_plain_file(const std::string& directory,
                                                        const std::string& name) const {
  for (const auto& search : searches_) {
    if (search == nullptr || search->listing->directory != directory) continue;
    const directory_listing& listing = *search->listing;
    // Most often the file is the entry the search handed out last.
    const std::size_t last = search->next - 3;
    const directory_listing::listed_entry* entry =
        search->next >= 3 && last < listing.entries.size() && listing.name_of(listing.entries[last]) == name
            ? &listing.entries[last]
            : listing.find(name);
    const bool plain =
        entry != nullptr && !entry->link && (entry->attribute & (attr_archive | attr_system)) == attr_archive;
    return plain ? &listing : nullptr;
  }
  return nullptr;
}

int drive_layer::open_directory(const std::string& directory, int flags) const {
  flags |= O_DIRECTORY | O_CLOEXEC;
  const std::size_t slash = directory.rfind('/');
  if (slash != std::string::npos && slash + 1 < directory.size()) {
    const std::string parent = slash == 0 ? std::string("/") : directory.substr(0, slash);
    const std::string_view name = std::string_view(directory).substr(slash + 1);
    for (const auto& search : searches_) {
      if (search == nullptr || search->listing->fd < 0 || search->listing->directory != parent) continue;
      const directory_listing::listed_entry* entry = search->listing->find(name);
      if (entry == nullptr || (entry->attribute & attr_directory) == 0) continue;
      return ::openat(search->listing->fd, directory.c_str() + slash + 1, flags | O_NOFOLLOW);
    }
  }
  return ::open(directory.c_str(), flags);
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

namespace {

// A listing read at a clock tick later than its directory's last change: any
// later change of a name shows as another time.
bool read_after_change(const struct stat& info, const timespec& reading) {
  return info.st_mtim.tv_sec < reading.tv_sec ||
         (info.st_mtim.tv_sec == reading.tv_sec && info.st_mtim.tv_nsec < reading.tv_nsec);
}

}  // namespace

int drive_layer::list_directory(const host_place& place, const std::string& pattern,
                                std::shared_ptr<const directory_listing>& out, void (*before_wait)()) {
  const struct stat& status = place.directory_status;
  const recent_listing& recent = recent_listing_;
  // "*.*" selects every name: such a listing serves any pattern.
  const bool every_name = pattern == "*.*";
  if (recent.listing != nullptr && (recent.pattern.empty() || recent.pattern == pattern) &&
      recent.directory == place.directory && recent.device == status.st_dev &&
      recent.inode == status.st_ino && recent.changed_s == status.st_mtim.tv_sec &&
      recent.changed_ns == status.st_mtim.tv_nsec) {
    out = recent.listing;
    return 0;
  }
  if (before_wait != nullptr) before_wait();
  auto listing = std::make_shared<directory_listing>();
  listing->directory = place.directory;
  timespec reading{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &reading);
  const int opened = open_directory(place.directory, O_RDONLY);
  DIR* stream = opened >= 0 ? ::fdopendir(opened) : nullptr;
  if (stream == nullptr) {
    const int failure = errno;
    if (opened >= 0) ::close(opened);
    return dos_code_for_directory(failure);
  }
  // Closed however the reading ends, also when memory runs out in it.
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(stream, ::closedir);
  const int dir_fd = ::dirfd(stream);
  listing->on_disk = on_disk_file_system(dir_fd);
  // A directory that can be read but not searched gives names whose files
  // cannot be reached: refused as a whole, as one that cannot be read.
  if (::faccessat(dir_fd, ".", X_OK, AT_EACCESS) != 0) return dos_code_for_directory(errno);
  unsigned seen = 0;
  while (true) {
    errno = 0;
    const dirent* item = ::readdir(stream);
    if (item == nullptr) {
      // A reading that fails partway ends the listing with its failure, not as a clean end.
      if (errno != 0) listing->error = dos_code_from_errno(errno);
      break;
    }
    if ((++seen & 1023) == 0) check_break();
    const std::string_view name(item->d_name);
    if (name == "." || name == ".." || !nameable(name)) continue;
    if (!every_name && !wildcard_match(pattern, name)) continue;
    // Each entry by its name in the open directory, not by its full path.
    struct stat info {};
    if (::fstatat(dir_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since the reading, it is simply not there; any other failure
      // is the search's, after the entries that could be read.
      if (errno != ENOENT && listing->error == 0) listing->error = dos_code_from_errno(errno);
      continue;
    }
    const bool link = S_ISLNK(info.st_mode);
    if (link) {
      // A link to a file is that file; one to a directory (or to nothing)
      // is left out, so no walk loops or leaves its tree.
      if (::fstatat(dir_fd, item->d_name, &info, 0) != 0 || S_ISDIR(info.st_mode)) continue;
    }
    if (!listing->add(name, attributes_of(name, info), packed_time(info.st_mtime),
                      S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0, link))
      break;
  }
  if (!place.parts.empty()) {
    struct stat dot {};
    struct stat dot_dot {};
    if (::fstatat(dir_fd, ".", &dot, 0) == 0 && ::fstatat(dir_fd, "..", &dot_dot, 0) == 0) {
      listing->dots = true;
      listing->dot_time = packed_time(dot.st_mtime);
      listing->dot_dot_time = packed_time(dot_dot.st_mtime);
    }
  }
  listing->fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  listing->sort();

  // Kept for the next search of the same directory while it stays as it was
  // and no file of it is being written by this program.
  recent_listing_ = recent_listing{};
  bool written = false;
  for (const auto& [handle, directory] : written_directories_)
    written = written || directory == place.directory;
  // A listing cut short (a failure, or memory) is never taken again for a whole one.
  if (read_after_change(status, reading) && !written && listing->error == 0) {
    try {
      recent_listing_.directory = place.directory;
      if (!every_name) recent_listing_.pattern = pattern;
    } catch (const std::bad_alloc&) {
      recent_listing_ = recent_listing{};  // not kept, as it could not be named
    }
    recent_listing_.device = status.st_dev;
    recent_listing_.inode = status.st_ino;
    recent_listing_.changed_s = status.st_mtim.tv_sec;
    recent_listing_.changed_ns = status.st_mtim.tv_nsec;
    if (!recent_listing_.directory.empty()) recent_listing_.listing = listing;
  }
  out = std::move(listing);
  return 0;
}

void drive_layer::note_written(const std::string& directory) {
  if (recent_listing_.listing != nullptr && recent_listing_.directory == directory)
    recent_listing_ = recent_listing{};
}

int drive_layer::next_entry(search_in_progress& search, dir_entry& entry) const {
  const directory_listing& listing = *search.listing;
  while (search.next < 2) {
    const std::size_t dot = search.next++;
    const char* name = dot == 0 ? "." : "..";
    if (!listing.dots || (search.mask & attr_directory) == 0 || !wildcard_match(search.pattern, name))
      continue;
    entry.attribute = attr_directory;
    entry.time = dot == 0 ? listing.dot_time : listing.dot_dot_time;
    entry.size = 0;
    entry.name = name;
    return 0;
  }
  while (search.next - 2 < listing.entries.size()) {
    const directory_listing::listed_entry& item = listing.entries[search.next++ - 2];
    if (!mask_admits(item.attribute, search.mask)) continue;
    const std::string_view name = listing.name_of(item);
    if (!wildcard_match(search.pattern, name)) continue;
    entry.attribute = item.attribute;
    entry.time = item.time;
    entry.size = item.size();
    entry.name.clear();
    entry.name.append(name.data(), name.size());
    return 0;
  }
  return listing.error != 0 ? listing.error : error_no_more_files;
}

int drive_layer::find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry,
                            void (*before_wait)()) {
  end_search(entry);
  flush_handles();  // sizes as written so far
  if (pattern.was_cut()) return error_path_not_found;
  std::size_t split = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (is_separator(pattern[i]) || pattern[i] == ':') split = i + 1;
  }
  host_place place;
  int code = locate(pattern.substr(0, split), place);
  if (code != 0) return code;
  bounded_string name = pattern.substr(split);
  if (name.empty()) return error_no_more_files;

  auto search = std::make_unique<search_in_progress>();
  search->owner = &entry;
  search->pattern.assign(name.data(), name.size());
  search->mask = mask;
  code = list_directory(place, search->pattern, search->listing, before_wait);
  if (code != 0) return code;
  if (const int end = next_entry(*search, entry); end != 0) return end;
  if (search->next > 2) ahead_.handed_out(search->listing, search->pattern, search->mask, search->next - 3);

  std::size_t slot = 0;
  while (slot < searches_.size() && searches_[slot] != nullptr) ++slot;
  if (slot == searches_.size()) searches_.emplace_back();
  searches_[slot] = std::move(search);
  entry.search = static_cast<int>(slot);
  return 0;
}

int drive_layer::find_next(dir_entry& entry) {
  if (entry.search < 0 || static_cast<std::size_t>(entry.search) >= searches_.size())
    return error_no_more_files;
  search_in_progress* search = searches_[static_cast<std::size_t>(entry.search)].get();
  if (search == nullptr || search->owner != &entry) {
    entry.search = -1;
    return error_no_more_files;
  }
  if (const int end = next_entry(*search, entry); end != 0) {
    end_search(entry);
    return end;
  }
  if (search->next > 2) ahead_.handed_out(search->listing, search->pattern, search->mask, search->next - 3);
  return 0;
}

void drive_layer::end_search(dir_entry& entry) {
  if (entry.search >= 0 && static_cast<std::size_t>(entry.search) < searches_.size()) {
    std::unique_ptr<search_in_progress>& slot = searches_[static_cast<std::size_t>(entry.search)];
    if (slot != nullptr && slot->owner == &entry) slot.reset();
  }
  entry.search = -1;
}

}  // namespace dos::host

namespace dos {

dir_entry::~dir_entry() {
  if (search < 0) return;
  // Only the machine in use can hold the listing; an entry that outlives
  // every machine has nothing left to free.
  if (host::drive_layer* drives = host::drive_layer::active()) drives->end_search(*this);
}

// A listing can take long: what is pending is shown first, on a terminal
// before every search, off one before a directory is read from the host
// (the next entries come from memory).
void find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry) {
  host::check_break();
  try {
    dos_error = host::machine().drives.find_first(pattern, mask, entry, host::flush_before_wait());
  } catch (const std::bad_alloc&) {
    dos_error = error_no_memory;
  }
}

void find_next(dir_entry& entry) {
  host::check_break();
  if (!host::machine().console.headless()) host::machine().console.flush();
  try {
    dos_error = host::machine().drives.find_next(entry);
  } catch (const std::bad_alloc&) {
    host::machine().drives.end_search(entry);
    dos_error = error_no_memory;
  }
}

}  // namespace dos
