// The folded-name index and its watch.
#include "platform/host/drives/name_index.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/host/drives/file_system.h"
#include "platform/host/drives/path_parts.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/signals.h"

namespace dos::host {

namespace {

// Directories whose folded names are remembered; a bound keeps a long walk small.
constexpr std::size_t folded_index_limit = 16;

// The first host name of directory (in byte order, as the index keeps it)
// that equals name with a-z folded, read through the directory without an
// index, for when memory is too short for one; empty when there is none.
std::string folded_scan(const std::string& directory, const std::string& name) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return "";
  }
  char best[NAME_MAX + 1] = "";
  unsigned seen = 0;
  while (dirent* item = ::readdir(listing)) {
    if ((++seen & 1023) == 0) check_break();
    const std::string_view entry(item->d_name);
    if (entry == "." || entry == ".." || !equal_folded(entry, name)) continue;
    if (best[0] == '\0' || entry < std::string_view(best)) std::memcpy(best, item->d_name, entry.size() + 1);
  }
  ::closedir(listing);
  return best;
}

}  // namespace

name_index::directory_watch::~directory_watch() {
  if (fd >= 0) ::close(fd);
}

void name_index::clear() {
  indexes_.clear();
  end_probe_run();
  if (watch_.descriptor >= 0) ::inotify_rm_watch(watch_.fd, watch_.descriptor);
  watch_.descriptor = -1;
  watch_.directory.clear();
}

namespace {

// Eight bytes a step (the last eight overlapping the step before), then
// mixed so that the low bits, which pick the slot, depend on every byte
// (the final mix of MurmurHash3).
std::uint64_t name_hash_of(std::string_view folded) {
  const auto eight_at = [&](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, folded.data() + at, sizeof word);
    return word;
  };
  const auto step = [](std::uint64_t hash, std::uint64_t word) {
    return std::rotl((hash ^ word) * 0x87C37B91114253D5ULL, 31);
  };
  std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ folded.size();
  if (folded.size() >= 8) {
    for (std::size_t at = 0; at + 8 < folded.size(); at += 8) hash = step(hash, eight_at(at));
    hash = step(hash, eight_at(folded.size() - 8));
  } else {
    std::uint64_t word = 0;
    for (std::size_t at = 0; at < folded.size(); ++at)
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(folded[at])) << (8 * at);
    hash = step(hash, word);
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ULL;
  return hash ^ (hash >> 33);
}

}  // namespace

name_index::folded_names::name_slot name_index::folded_names::name_slot::of(const std::string& key,
                                                                            std::uint64_t hash) {
  name_slot slot;
  slot.hash = hash;
  slot.key = &key;
  slot.size = static_cast<std::uint8_t>(std::min<std::size_t>(key.size(), UINT8_MAX));
  if (key.size() <= slot.inline_size) std::memcpy(slot.text, key.data(), key.size());
  return slot;
}

void name_index::folded_names::add(std::string_view name) {
  auto [entry, added] = names.try_emplace(fold_name(name), name);
  if (!added) {
    if (name < std::string_view(entry->second)) entry->second = name;
    return;
  }
  try {
    if ((slots_used + 1) * 2 > slots.size()) {
      // Twice the slots, the names put in again.
      std::vector<name_slot> grown(std::max<std::size_t>(64, slots.size() * 2));
      for (const name_slot& kept : slots) {
        if (kept.key == nullptr) continue;
        std::size_t at = kept.hash & (grown.size() - 1);
        while (grown[at].key != nullptr) at = (at + 1) & (grown.size() - 1);
        grown[at] = kept;
      }
      slots.swap(grown);
    }
  } catch (const std::bad_alloc&) {
    names.erase(entry);  // in both or in neither
    throw;
  }
  const std::uint64_t hash = name_hash_of(entry->first);
  std::size_t at = hash & (slots.size() - 1);
  while (slots[at].key != nullptr) at = (at + 1) & (slots.size() - 1);
  slots[at] = name_slot::of(entry->first, hash);
  ++slots_used;
}

bool name_index::folded_names::holds(std::string_view folded) const {
  if (slots.empty()) return false;
  const std::uint64_t hash = name_hash_of(folded);
  for (std::size_t at = hash & (slots.size() - 1); slots[at].key != nullptr;
       at = (at + 1) & (slots.size() - 1)) {
    const name_slot& slot = slots[at];
    if (slot.hash != hash) continue;
    if (folded.size() <= name_slot::inline_size
            ? slot.size == folded.size() && std::memcmp(slot.text, folded.data(), folded.size()) == 0
            : *slot.key == folded)
      return true;
  }
  return false;
}

name_index::folded_names* name_index::folded_index(const std::string& directory,
                                                   const struct stat* known_status) {
  struct stat info {};
  if (known_status != nullptr) {
    info = *known_status;
  } else if (::stat(directory.c_str(), &info) != 0) {
    return nullptr;
  }
  auto known = indexes_.find(directory);
  if (known != indexes_.end()) {
    folded_names& index = known->second;
    if (index.trusted && index.stamp.matches(info)) return &index;
  }
  // File times come from the coarse clock, read before the listing.
  timespec reading{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &reading);
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return nullptr;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(listing, ::closedir);
  if (indexes_.size() >= folded_index_limit) {
    end_probe_run();
    indexes_.clear();
  }
  folded_names& index = indexes_[directory];
  index = folded_names{};
  index.stamp = directory_stamp::of(info);
  index.trusted = index.stamp.changed_before(reading);
  index.settled = index.trusted;
  unsigned seen = 0;
  try {
    while (dirent* item = ::readdir(listing)) {
      if ((++seen & 1023) == 0) check_break();
      std::string_view entry(item->d_name);
      if (entry == "." || entry == "..") continue;
      index.add(entry);
    }
  } catch (const std::bad_alloc&) {
    // Some of the names would pass for all of them: no index at all.
    indexes_.erase(directory);
    throw;
  }
  return &index;
}

name_index::folded_names* name_index::probe_index(const std::string& directory) {
  // Within a run of probes (no other file operation between them) the
  // index stands as the run's first probe found it.
  if (probe_run_index_ != nullptr && probe_run_directory_ == directory) return probe_run_index_;
  end_probe_run();  // the index it had may go now
  auto known = indexes_.find(directory);
  folded_names* index = nullptr;
  if (watch_directory(directory)) {
    // The host reports every change of the directory's names: the index
    // follows them without reading the directory again.
    known = indexes_.find(directory);  // a new watch drops the index it cannot vouch for
    bool stale = known == indexes_.end() || !take_watched_changes(known->second);
    if (stale) {
      if (known != indexes_.end()) known->second.trusted = false;
      index = folded_index(directory);
      // What the reading already holds may be reported once more; adding it again changes nothing.
      if (index != nullptr) (void)take_watched_changes(*index);
    } else {
      index = &known->second;
    }
  } else {
    // No watch to be had: the directory's time tells whether it changed.
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) return nullptr;
    if (known != indexes_.end() && (!known->second.settled || !known->second.stamp.matches(info))) {
      // Changed, or changed in a tick of the clock that a later change
      // could share: read now, it holds for this run.
      known->second.trusted = false;
    }
    index = folded_index(directory, &info);
  }
  if (index != nullptr) {
    probe_run_directory_ = directory;
    probe_run_index_ = index;
  }
  return index;
}

bool name_index::watch_directory(const std::string& directory) {
  if (watch_.directory == directory && watch_.descriptor >= 0) return true;
  if (!reports_every_change(directory)) return false;
  if (watch_.fd < 0) {
    if (watch_.failed) return false;
    watch_.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_.fd < 0) {
      watch_.failed = true;
      return false;
    }
  }
  if (watch_.descriptor >= 0) ::inotify_rm_watch(watch_.fd, watch_.descriptor);
  watch_.directory.clear();
  drain_watch();
  watch_.descriptor = ::inotify_add_watch(
      watch_.fd, directory.c_str(),
      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (watch_.descriptor < 0) return false;
  watch_.directory = directory;
  // A new watch: what the index holds may predate it.
  indexes_.erase(directory);
  return true;
}

void name_index::drain_watch() {
  alignas(inotify_event) char buffer[4096];
  while (::read(watch_.fd, buffer, sizeof buffer) > 0) {
  }
}

bool name_index::take_watched_changes(folded_names& index) {
  alignas(inotify_event) char buffer[8192];
  bool current = true;
  while (true) {
    const ssize_t got = ::read(watch_.fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && event->len > 0) {
        const std::string_view name(event->name);
        index.add(name);
      } else {
        // A name gone (its folded slot may now belong to another name), the
        // directory itself moved or removed, or events lost: read it again.
        current = false;
        if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
          watch_.directory.clear();
          watch_.descriptor = -1;
        }
      }
    }
    // A read that left room for another event took all there were.
    if (static_cast<std::size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer) break;
  }
  return current;
}

bool name_index::probe(const std::string& directory, std::string_view name, bool& exists) {
  folded_names* index = nullptr;
  try {
    index = probe_index(directory);
  } catch (const std::bad_alloc&) {
    // Changes taken from the watch may be lost with it: read anew when there is room.
    end_probe_run();
    indexes_.erase(directory);
    return false;
  }
  if (index == nullptr) return false;
  if (found_again(directory, name)) {
    exists = true;
    return true;
  }
  auto& found = index->found_in_order;
  const bool short_name = name.size() <= folded_names::name_slot::inline_size;
  // Folded here: a probe asks for nothing of the host's memory.
  char folded[256];
  if (name.size() > sizeof folded) {
    exists = index->holds(fold_name(name));
  } else {
    for (std::size_t i = 0; i < name.size(); ++i) folded[i] = fold_letter(name[i]);
    exists = index->holds(std::string_view(folded, name.size()));
  }
  if (exists && short_name) {
    // The names this run asked before it, then this one.
    found.resize(probe_run_found_);
    folded_names::found_name asked;
    asked.size = static_cast<std::uint8_t>(name.size());
    std::memcpy(asked.text, name.data(), name.size());
    try {
      found.push_back(asked);
      ++probe_run_found_;
    } catch (const std::bad_alloc&) {
      found.clear();  // the next probes look the names up
      probe_run_found_ = 0;
    }
  }
  return true;
}

namespace {

// Whether two short names of size bytes are the same: in two words of
// eight bytes (overlapping, for 8 to 15 bytes), else byte by byte, as a
// run of probes compares one for each name it asks.
bool same_short_name(const char* one, const char* other, std::size_t size) {
  if (size < 8) return std::equal(one, one + size, other);
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint64_t c = 0;
  std::uint64_t d = 0;
  std::memcpy(&a, one, 8);
  std::memcpy(&b, other, 8);
  std::memcpy(&c, one + size - 8, 8);
  std::memcpy(&d, other + size - 8, 8);
  return a == b && c == d;
}

}  // namespace

bool name_index::found_again(const std::string& directory, std::string_view name) {
  if (probe_run_index_ == nullptr || name.size() > folded_names::name_slot::inline_size) return false;
  const auto& found = probe_run_index_->found_in_order;
  if (probe_run_found_ >= found.size()) return false;
  const folded_names::found_name& asked_before = found[probe_run_found_];
  if (asked_before.size != name.size() || !same_short_name(asked_before.text, name.data(), name.size()) ||
      probe_run_directory_ != directory)
    return false;
  ++probe_run_found_;
  return true;
}

void name_index::note_created(const std::string& directory, const std::string& name) {
  end_probe_run();
  auto known = indexes_.find(directory);
  if (known == indexes_.end()) return;
  folded_names& index = known->second;
  struct stat info {};
  // Only an index that was current just before this create may follow it.
  if (::stat(directory.c_str(), &info) != 0 || !index_was_current_) {
    indexes_.erase(known);
    return;
  }
  index.stamp.changed = info.st_mtim;
  index.settled = false;  // a change of others in the same tick would not show
  try {
    index.add(name);
  } catch (const std::bad_alloc&) {
    indexes_.erase(known);  // without the name it would be wrong
  }
}

std::string name_index::lookup(const std::string& directory, const struct stat* known,
                               const std::string& name, struct stat* entry_status) {
  end_probe_run();  // the lookup may drop indexes
  index_was_current_ = false;
  if (name.empty() || name.find('/') != std::string::npos) return "";
  struct stat local {};
  struct stat& info = entry_status != nullptr ? *entry_status : local;
  // The directory probed last has a watch that the index follows: a name
  // it lacks is not there, and needs no look of its own (as a file about
  // to be created, the next extraction file, is not).
  if (watch_.directory == directory && watch_.descriptor >= 0) {
    if (auto watched = indexes_.find(directory); watched != indexes_.end()) {
      try {
        if (!take_watched_changes(watched->second)) {
          indexes_.erase(watched);  // changes that need a new reading, taken from the watch now
        } else if (!watched->second.holds(fold_name(name))) {
          index_was_current_ = true;
          return "";
        }
      } catch (const std::bad_alloc&) {
        indexes_.erase(directory);
      }
    }
  }
  if (::lstat(host_child(directory, name).c_str(), &info) == 0) return name;
  // A search pattern names no file: the folded search would only read the directory.
  if (has_wildcards(name)) return "";
  for (int attempt = 0; attempt < 2; ++attempt) {
    folded_names* index = nullptr;
    try {
      index = folded_index(directory, attempt == 0 ? known : nullptr);
    } catch (const std::bad_alloc&) {
      // No room for the index: the directory is read through for this name alone.
      const std::string found = folded_scan(directory, name);
      return !found.empty() && ::lstat(host_child(directory, found).c_str(), &info) == 0 ? found : "";
    }
    if (index == nullptr) return "";
    auto found = index->names.find(fold_name(name));
    if (found == index->names.end()) {
      index_was_current_ = true;
      return "";
    }
    if (::lstat(host_child(directory, found->second).c_str(), &info) == 0) return found->second;
    // Gone without the directory's time showing it: read it again.
    indexes_.erase(directory);
  }
  return "";
}

}  // namespace dos::host
