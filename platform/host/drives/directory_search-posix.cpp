// Directory searches over listings read once. Attributes come from the
// host entry as DOS would show them.
#include "platform/host/drives/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

#include "platform/dos.h"
#include "platform/host/drives/file_system.h"
#include "platform/host/drives/path_parts.h"
#include "platform/host/drives/path_resolver.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/errors.h"
#include "platform/host/signals.h"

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

const directory_listing* directory_search::listed_plain_file(const std::string& directory,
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

int directory_search::open_directory(const std::string& directory, int flags) const {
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

int directory_search::list_directory(const host_place& place, const std::string& pattern,
                                     std::shared_ptr<const directory_listing>& out, void (*before_wait)()) {
  const struct stat& status = place.directory_status;
  const recent_listing& recent = recent_;
  // "*.*" selects every name: such a listing serves any pattern.
  const bool every_name = pattern == "*.*";
  if (recent.listing != nullptr && (recent.pattern.empty() || recent.pattern == pattern) &&
      recent.directory == place.directory && recent.stamp.matches(status)) {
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
  recent_ = recent_listing{};
  bool written = false;
  for (const auto& [handle, directory] : written_directories_)
    written = written || directory == place.directory;
  const directory_stamp stamp = directory_stamp::of(status);
  // A listing cut short (a failure, or memory) is never taken again for a whole one.
  if (stamp.changed_before(reading) && !written && listing->error == 0) {
    try {
      recent_.directory = place.directory;
      if (!every_name) recent_.pattern = pattern;
    } catch (const std::bad_alloc&) {
      recent_ = recent_listing{};  // not kept, as it could not be named
    }
    recent_.stamp = stamp;
    if (!recent_.directory.empty()) recent_.listing = listing;
  }
  out = std::move(listing);
  return 0;
}

void directory_search::note_writing(int handle, const std::string& directory) {
  written_directories_[handle] = directory;
  if (recent_.listing != nullptr && recent_.directory == directory) recent_ = recent_listing{};
}

int directory_search::next_entry(search_in_progress& search, dir_entry& entry) {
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

int directory_search::find_first(const host_place& place, const bounded_string& pattern, std::uint8_t mask,
                                 dir_entry& entry, void (*before_wait)()) {
  auto search = std::make_unique<search_in_progress>();
  search->owner = &entry;
  search->pattern.assign(pattern.data(), pattern.size());
  search->mask = mask;
  const int code = list_directory(place, search->pattern, search->listing, before_wait);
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

int directory_search::find_next(dir_entry& entry) {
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

void directory_search::end_search(dir_entry& entry) {
  if (entry.search >= 0 && static_cast<std::size_t>(entry.search) < searches_.size()) {
    std::unique_ptr<search_in_progress>& slot = searches_[static_cast<std::size_t>(entry.search)];
    if (slot != nullptr && slot->owner == &entry) slot.reset();
  }
  entry.search = -1;
}

}  // namespace dos::host
