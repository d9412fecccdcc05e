// Directory searches over listings read once (see directory_listing::read).
#include "platform/host/drives/directory_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/dos.h"
#include "platform/host/drives/path_parts.h"
#include "platform/host/drives/path_resolver.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/errors.h"

namespace dos::host {

namespace {

// Hidden, system and directory entries need their bit in the mask.
bool mask_admits(std::uint8_t attribute, std::uint8_t mask) {
  // What is left after "& ~mask" are the special bits the caller did not ask for. A hidden
  // directory searched with just attr_directory leaves attr_hidden and is refused; attr_archive is
  // not in special, so it holds nothing back.
  const std::uint8_t special = attr_hidden | attr_system | attr_directory | attr_volume;
  return (attribute & special & ~mask) == 0;
}

}  // namespace

// Searches are tried in slot order and the first whose directory matches decides: a name that is
// missing or not plain there gives nulls, with no look at later searches. The pointers lead into
// the listing that search holds, so they must not outlive it.
directory_search::listed_file directory_search::listed_plain_file(const std::string& directory,
                                                                  std::string_view name) const {
  for (const auto& search : searches_) {
    if (search == nullptr || search->listing->directory != directory) continue;
    const directory_listing& listing = *search->listing;
    // Most often the file is the entry the search handed out last.
    const std::size_t last = search->next - 3;
    // next counts "." and ".." and already stands one past the entry handed out, hence the 3: with
    // next at 5 the last was entries[2]. Below 3 the subtraction wraps, so next is tested before
    // last is used.
    const directory_listing::listed_entry* entry =
        search->next >= 3 && last < listing.entries.size() && listing.name_of(listing.entries[last]) == name
            ? &listing.entries[last]
            : listing.find(name);
    const bool plain =
        entry != nullptr && !entry->link && (entry->attribute & (attr_archive | attr_system)) == attr_archive;
    return plain ? listed_file{&listing, entry} : listed_file{};
  }
  return {};
}

int directory_search::open_directory(const std::string& directory, int flags) const {
  flags |= O_DIRECTORY | O_CLOEXEC;
  // "/a/b" splits into "/a" and "b", and "/a" into "/" and "a". "/" has no name after its slash
  // and goes to the plain open at the end.
  const std::size_t slash = directory.rfind('/');
  if (slash != std::string::npos && slash + 1 < directory.size()) {
    const std::string parent = slash == 0 ? std::string("/") : directory.substr(0, slash);
    const std::string_view name = std::string_view(directory).substr(slash + 1);
    for (const auto& search : searches_) {
      if (search == nullptr || search->listing->fd < 0 || search->listing->directory != parent) continue;
      const directory_listing::listed_entry* entry = search->listing->find(name);
      // A listing may hold just what its pattern selected, so a miss here moves on to the next
      // search of the same parent.
      if (entry == nullptr || (entry->attribute & attr_directory) == 0) continue;
      // The name is the tail of directory, so it ends in the NUL openat needs. A failure is
      // returned as it is, with no second try by the whole path, which could follow a link.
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
  // A listing kept for "*.txt" serves that same text again but not "*.c"; one kept for every name
  // serves both.
  if (recent.listing != nullptr && (recent.pattern.empty() || recent.pattern == pattern) &&
      recent.directory == place.directory && recent.stamp.matches(status)) {
    out = recent.listing;
    return 0;
  }
  std::shared_ptr<const directory_listing> listing =
      ahead_.take_listing(place.directory, status, !place.parts.empty());
  if (listing == nullptr) {
    if (before_wait != nullptr) before_wait();
    auto made = directory_listing::made();
    made->directory = place.directory;
    const int opened = open_directory(place.directory, O_RDONLY);
    if (opened < 0) return dos_code_for_directory(errno);
    if (const int code = made->read(opened, every_name ? std::string() : pattern, !place.parts.empty(),
                                    ahead_.watcher(), true);
        code != 0)
      return code;
    listing = std::move(made);
  }
  const timespec& reading = listing->reading;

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
    // After a failed copy the directory is empty and the listing stays null, which the test at the
    // top takes as nothing kept. The caller still gets its listing.
    if (!recent_.directory.empty()) recent_.listing = listing;
  }
  out = std::move(listing);
  return 0;
}

void directory_search::note_writing(int handle, const std::string& directory) {
  // Without memory this can throw with the handle already in the map; drive_layer::create_handle
  // catches that and calls note_closed, which takes it out again.
  written_directories_[handle] = directory;
  if (recent_.listing != nullptr && recent_.directory == directory) recent_ = recent_listing{};
}

int directory_search::next_entry(search_in_progress& search, dir_entry& entry) {
  const directory_listing& listing = *search.listing;
  while (search.next < 2) {
    const std::size_t dot = search.next++;
    const char* name = dot == 0 ? "." : "..";
    // The dots go by the directory bit alone, and next has already moved on, so a refused one is
    // not tried again.
    if (!listing.dots || (search.mask & attr_directory) == 0 || !wildcard_match(search.pattern, name))
      continue;
    entry.attribute = attr_directory;
    entry.time = dot == 0 ? listing.dot_time : listing.dot_dot_time;
    entry.size = 0;
    entry.name = name;
    return 0;
  }
  while (search.next - 2 < listing.entries.size()) {
    // next at 2 gives index 0 and becomes 3, the offset listed_plain_file counts back from.
    const std::size_t index = search.next++ - 2;
    const directory_listing::listed_entry& item = listing.entries[index];
    if (!mask_admits(item.attribute, search.mask)) continue;
    const std::string_view name = listing.name_of(item);
    if (!wildcard_match(search.pattern, name)) continue;
    // Told before the entry is stated, so the read-ahead also hears of one that the check below
    // then drops.
    ahead_.handed_out(search.listing, search.pattern, search.mask, index);
    if (item.unstated) {
      // Stated as it is handed out: as the file read ahead was opened, or now.
      directory_listing::entry_facts opened;
      const bool ahead = ahead_.facts_of(listing, index, opened);
      // item refers to the entry inside the listing, so the second mask check and the copies below
      // see what it holds after state().
      if (!listing.state(index, ahead ? &opened : nullptr) || !mask_admits(item.attribute, search.mask))
        continue;
    }
    entry.attribute = item.attribute;
    entry.time = item.time;
    entry.size = item.size();
    entry.name.assign(name.data(), name.size());
    return 0;
  }
  // A listing cut short still hands out the entries it has; its error comes in place of the normal
  // end.
  return listing.error != 0 ? listing.error : error_no_more_files;
}

// The search gets a slot once a first entry is found, so a failure leaves entry.search untouched.
// An earlier search of the same entry must be ended before, as drive_layer::find_first does, or
// its slot would stay taken.
int directory_search::find_first(const host_place& place, const bounded_string& pattern, std::uint8_t mask,
                                 dir_entry& entry, void (*before_wait)()) {
  auto search = std::make_unique<search_in_progress>();
  search->owner = &entry;
  search->pattern.assign(pattern.data(), pattern.size());
  search->mask = mask;
  const int code = list_directory(place, search->pattern, search->listing, before_wait);
  if (code != 0) return code;
  ahead_.listed(search->listing);
  if (const int end = next_entry(*search, entry); end != 0) return end;

  // The lowest free slot is reused and slots are not shifted, since entries hold their numbers:
  // with 0 and 2 in use the new search gets 1.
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
  // The slot may have passed to another entry, or this entry may be a copy at another address; it
  // then loses its number and the owner's search is left alone.
  if (search == nullptr || search->owner != &entry) {
    entry.search = -1;
    return error_no_more_files;
  }
  if (const int end = next_entry(*search, entry); end != 0) {
    // The number becomes -1 here, so a further call gives error_no_more_files even when this end
    // was a listing error.
    end_search(entry);
    return end;
  }
  return 0;
}

void directory_search::end_search(dir_entry& entry) {
  if (entry.search >= 0 && static_cast<std::size_t>(entry.search) < searches_.size()) {
    std::unique_ptr<search_in_progress>& slot = searches_[static_cast<std::size_t>(entry.search)];
    // The emptied slot stays in the vector for find_first to fill. The listing itself lives on
    // while recent_ or another holder shares it.
    if (slot != nullptr && slot->owner == &entry) slot.reset();
  }
  entry.search = -1;
}

}  // namespace dos::host
