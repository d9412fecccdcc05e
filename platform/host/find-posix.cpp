// Directory search: the matching entries of one directory, listed once in
// name order ("." and ".." first) and handed out by find_next. Attributes
// come from the host entry as DOS would show them.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/dos.h"
#include "platform/host/drives.h"
#include "platform/host/errors.h"
#include "platform/host/machine.h"
#include "platform/host/wildcard.h"

namespace dos::host {

namespace {

// DOS packed date and time of a host time, within what DOS can store.
std::uint32_t packed_time(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00
  if (year > 2107) return 0xFF9FBF7Du;              // 2107-12-31 23:59:58
  return (static_cast<std::uint32_t>(year - 1980) << 25) |
         (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<std::uint32_t>(local.tm_mday) << 16) |
         (static_cast<std::uint32_t>(local.tm_hour) << 11) | (static_cast<std::uint32_t>(local.tm_min) << 5) |
         static_cast<std::uint32_t>(local.tm_sec / 2);
}

std::uint8_t attributes_of(const std::string& name, const struct stat& info) {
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
bool nameable(const std::string& name) {
  return name.find('\\') == std::string::npos && !(name.size() >= 2 && name[1] == ':');
}

}  // namespace

int Drives::list_directory(const Place& place, const std::string& pattern, std::uint8_t mask,
                           std::vector<ListedEntry>& out) {
  DIR* listing = ::opendir(place.directory.c_str());
  if (listing == nullptr) return errno == ENOENT ? error_path_not_found : dos_code_from_errno(errno);
  unsigned seen = 0;
  while (dirent* item = ::readdir(listing)) {
    if ((++seen & 1023) == 0) check_break();
    std::string name(item->d_name);
    if (name == "." || name == ".." || !nameable(name) || !wildcard_match(pattern, name)) continue;
    struct stat info {};
    std::string full = host_child(place.directory, name);
    if (::lstat(full.c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      // A link to a file is that file; one to a directory (or to nothing)
      // is left out, so no walk loops or leaves its tree.
      if (::stat(full.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    }
    ListedEntry entry;
    entry.attribute = attributes_of(name, info);
    if (!mask_admits(entry.attribute, mask)) continue;
    entry.time = packed_time(info.st_mtime);
    entry.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    entry.name = std::move(name);
    out.push_back(std::move(entry));
  }
  ::closedir(listing);
  std::sort(out.begin(), out.end(),
            [](const ListedEntry& a, const ListedEntry& b) { return listing_order(a.name, b.name); });

  if (!place.parts.empty() && (mask & attr_directory) != 0) {
    std::vector<ListedEntry> dots;
    for (const char* dot : {".", ".."}) {
      struct stat info {};
      if (!wildcard_match(pattern, dot) || ::stat(host_child(place.directory, dot).c_str(), &info) != 0)
        continue;
      ListedEntry entry;
      entry.name = dot;
      entry.attribute = attr_directory;
      entry.time = packed_time(info.st_mtime);
      dots.push_back(entry);
    }
    out.insert(out.begin(), dots.begin(), dots.end());
  }
  return 0;
}

void Drives::fill_entry(dir_entry& entry, const ListedEntry& listed) const {
  entry.attribute = listed.attribute;
  entry.time = listed.time;
  entry.size = listed.size;
  entry.name.clear();
  entry.name.append(listed.name.data(), listed.name.size());
}

int Drives::find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry) {
  end_search(entry);
  flush_handles();  // sizes as written so far
  if (pattern.was_cut()) return error_path_not_found;
  std::size_t split = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':') split = i + 1;
  }
  Place place;
  int code = locate(pattern.substr(0, split), place);
  if (code != 0) return code;
  bounded_string name = pattern.substr(split);
  if (name.empty()) return error_no_more_files;

  auto search = std::make_unique<Search>();
  search->owner = &entry;
  code = list_directory(place, std::string(name.data(), name.size()), mask, search->entries);
  if (code != 0) return code;
  if (search->entries.empty()) return error_no_more_files;

  fill_entry(entry, search->entries[0]);
  search->next = 1;
  std::size_t slot = 0;
  while (slot < searches_.size() && searches_[slot] != nullptr) ++slot;
  if (slot == searches_.size()) searches_.emplace_back();
  searches_[slot] = std::move(search);
  entry.search = static_cast<int>(slot);
  return 0;
}

int Drives::find_next(dir_entry& entry) {
  if (entry.search < 0 || static_cast<std::size_t>(entry.search) >= searches_.size())
    return error_no_more_files;
  Search* search = searches_[static_cast<std::size_t>(entry.search)].get();
  if (search == nullptr || search->owner != &entry) {
    entry.search = -1;
    return error_no_more_files;
  }
  if (search->next >= search->entries.size()) {
    end_search(entry);
    return error_no_more_files;
  }
  fill_entry(entry, search->entries[search->next++]);
  return 0;
}

void Drives::end_search(dir_entry& entry) {
  if (entry.search >= 0 && static_cast<std::size_t>(entry.search) < searches_.size()) {
    std::unique_ptr<Search>& slot = searches_[static_cast<std::size_t>(entry.search)];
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
  if (host::Drives* drives = host::Drives::active()) drives->end_search(*this);
}

void find_first(const bounded_string& pattern, std::uint8_t mask, dir_entry& entry) {
  host::check_break();
  host::machine().console.flush();  // a listing can take long: show what is pending first
  dos_error = host::machine().drives.find_first(pattern, mask, entry);
}

void find_next(dir_entry& entry) {
  host::check_break();
  host::machine().console.flush();
  dos_error = host::machine().drives.find_next(entry);
}

}  // namespace dos
