// The drive map, the current directory of every drive, and how a DOS path
// becomes a host path: "/" beside "\", "." and ".." taken as text, every
// part looked up with a-z folded.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dos.h"
#include "platform/host/drives.h"
#include "platform/host/errors.h"
#include "platform/host/machine.h"
#include "platform/host/path_parts.h"
#include "platform/host/wildcard.h"

namespace dos::host {

namespace {

drive_layer* active_drives = nullptr;

// Directories whose folded names are remembered; a bound keeps a long walk small.
constexpr std::size_t folded_index_limit = 16;

// Host path parts: "." dropped, ".." taken back, runs of "/" as one.
std::vector<std::string> host_parts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::string_view part; !(part = next_part(path, at, is_host_separator)).empty();)
    take_part(parts, part);
  return parts;
}

// A DOS path that starts from its drive's root (\X, C:\X).
bool from_root(std::string_view path) {
  const std::size_t from = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  return from < path.size() && is_separator(path[from]);
}

// The length of a DOS path's directory part, with its last separator.
std::size_t directory_part_length(std::string_view path) {
  std::size_t cut = path.size();
  while (cut > 0 && !is_separator(path[cut - 1])) --cut;
  return cut;
}

std::string join_host(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// True when root holds path; rest gets the parts below the root.
bool root_holds(const std::vector<std::string>& root, const std::vector<std::string>& path,
                std::vector<std::string>& rest) {
  if (path.size() < root.size()) return false;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (root[i] != path[i]) return false;
  }
  rest.assign(path.begin() + static_cast<std::ptrdiff_t>(root.size()), path.end());
  return true;
}

int drive_letter_index(char c) {
  char upper = fold_letter(c);
  return upper >= 'A' && upper <= 'Z' ? upper - 'A' : -1;
}

bool has_lower_case(std::string_view part) {
  for (char c : part) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

bool holds_nul(const bounded_string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') return true;
  }
  return false;
}

}  // namespace

drive_layer::drive_layer() {
  active_drives = this;
}

drive_layer::~drive_layer() {
  handles_.clear();  // pending writes reach the host
  if (watch_.fd >= 0) ::close(watch_.fd);
  if (active_drives == this) active_drives = nullptr;
}

drive_layer* drive_layer::active() {
  return active_drives;
}

bool drive_layer::configure(const std::string& map, const std::string& host_cwd, std::string& error) {
  for (drive_state& drive : drives_) drive = drive_state{};
  folded_indexes_.clear();
  probe_run_directory_.clear();
  if (watch_.descriptor >= 0) ::inotify_rm_watch(watch_.fd, watch_.descriptor);
  watch_.descriptor = -1;
  watch_.directory.clear();
  recent_listing_ = recent_listing{};
  for (directory_memo& memo : resolved_) memo = directory_memo{};
  const std::string text = map.empty() ? std::string("C=/") : map;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const std::string quoted = "DOSHOST_DRIVES: voce errata \"" + entry + "\": ";
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      error = quoted + "attesa lettera=direttorio, come in C=/";
      return false;
    }
    int letter = equals == 1 ? drive_letter_index(entry[0]) : -1;
    if (letter < 0) {
      error = quoted + "il disco deve essere una lettera da A a Z";
      return false;
    }
    std::string directory = entry.substr(equals + 1);
    if (directory.empty() || directory[0] != '/') {
      error = quoted + "il direttorio deve essere un percorso assoluto";
      return false;
    }
    if (drives_[letter].mapped) {
      error = quoted + "il disco " + static_cast<char>('A' + letter) + " è assegnato due volte";
      return false;
    }
    drive_state& drive = drives_[letter];
    drive.mapped = true;
    drive.root = join_host(host_parts(directory));
    char resolved[PATH_MAX];
    drive.real_root = ::realpath(drive.root.c_str(), resolved) != nullptr ? resolved : drive.root;
  }

  if (host_cwd.empty() || host_cwd[0] != '/') {
    error = "DOSHOST_DRIVES: impossibile sapere il direttorio di lavoro";
    return false;
  }
  std::vector<std::string> rest;
  int best = drive_holding(host_parts(host_cwd), rest);
  if (best < 0) {
    error = "DOSHOST_DRIVES: il direttorio di lavoro " + host_cwd + " non sta su nessun disco assegnato";
    return false;
  }
  current_ = best;
  drives_[best].parts = rest;
  current_host_ = current_host_directory();
  follow_host_directory();
  return true;
}

int drive_layer::drive_holding(const std::vector<std::string>& path, std::vector<std::string>& rest) const {
  int best = -1;
  std::size_t best_length = 0;
  for (int d = 0; d < drive_count; ++d) {
    if (!drives_[d].mapped) continue;
    // The root as given and with its links resolved: getcwd gives the latter.
    for (const std::string* root : {&drives_[d].root, &drives_[d].real_root}) {
      std::vector<std::string> root_parts = host_parts(*root);
      std::vector<std::string> below;
      if (root_holds(root_parts, path, below) && (best < 0 || root_parts.size() > best_length)) {
        best = d;
        best_length = root_parts.size();
        rest = below;
      }
    }
  }
  return best;
}

bool drive_layer::mapped(int drive) const {
  return drive >= 0 && drive < drive_count && drives_[drive].mapped;
}

bool drive_layer::ready(int drive) const {
  if (!mapped(drive)) return false;
  struct stat info {};
  const std::string& root = drives_[drive].root;
  return ::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(root.c_str(), R_OK | X_OK) == 0;
}

std::string drive_layer::host_path(int drive, const std::vector<std::string>& parts) const {
  std::string out = drives_[drive].root;
  for (const std::string& part : parts) {
    if (out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

std::string drive_layer::current_host_directory() const {
  return host_path(current_, drives_[current_].parts);
}

void drive_layer::follow_host_directory() {
  // Started programs inherit it; a directory that has vanished leaves the old one.
  if (ready(current_)) (void)::chdir(current_host_directory().c_str());
}

bounded_string drive_layer::current_dir(int drive) const {
  bounded_string out;
  if (drive < 0 || drive >= drive_count) return out;
  out.append(static_cast<char>('A' + drive));
  out.append(":\\");
  if (!ready(drive)) return out;
  const std::vector<std::string>& parts = drives_[drive].parts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append('\\');
    out.append(parts[i].c_str());
  }
  return out;
}

namespace {

// The modification time of a directory, and whether it is that of index.
bool same_directory(const struct stat& info, std::uint64_t device, std::uint64_t inode, std::int64_t s,
                    std::int64_t ns) {
  return info.st_dev == device && info.st_ino == inode && info.st_mtim.tv_sec == s &&
         info.st_mtim.tv_nsec == ns;
}

// A file system on which the host reports the changes of every program:
// a network or user-space one reports only those made on this machine.
bool reports_every_change(const std::string& directory) {
  struct statfs info {};
  if (::statfs(directory.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x517BUL:      // SMB
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x47504653UL:  // GPFS
    case 0x5346414FUL:  // AFS
      return false;
    default:
      return true;
  }
}

}  // namespace

drive_layer::folded_name_index* drive_layer::folded_index(const std::string& directory,
                                                          const struct stat* known_status) {
  struct stat info {};
  if (known_status != nullptr) {
    info = *known_status;
  } else if (::stat(directory.c_str(), &info) != 0) {
    return nullptr;
  }
  auto known = folded_indexes_.find(directory);
  if (known != folded_indexes_.end()) {
    folded_name_index& index = known->second;
    if (index.trusted && same_directory(info, index.device, index.inode, index.changed_s, index.changed_ns)) {
      return &index;
    }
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
  if (folded_indexes_.size() >= folded_index_limit) folded_indexes_.clear();
  folded_name_index& index = folded_indexes_[directory];
  index = folded_name_index{};
  index.device = info.st_dev;
  index.inode = info.st_ino;
  index.changed_s = info.st_mtim.tv_sec;
  index.changed_ns = info.st_mtim.tv_nsec;
  index.trusted = info.st_mtim.tv_sec < reading.tv_sec ||
                  (info.st_mtim.tv_sec == reading.tv_sec && info.st_mtim.tv_nsec < reading.tv_nsec);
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
    folded_indexes_.erase(directory);
    throw;
  }
  return &index;
}

namespace {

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

drive_layer::folded_name_index* drive_layer::probe_index(const std::string& directory) {
  auto known = folded_indexes_.find(directory);
  // Within a run of probes (no other file operation between them) the
  // index stands as the run's first probe found it.
  if (known != folded_indexes_.end() && probe_run_directory_ == directory) return &known->second;
  folded_name_index* index = nullptr;
  if (watch_directory(directory)) {
    // The host reports every change of the directory's names: the index
    // follows them without reading the directory again.
    known = folded_indexes_.find(directory);  // a new watch drops the index it cannot vouch for
    bool stale = known == folded_indexes_.end() || !take_watched_changes(known->second);
    if (stale) {
      if (known != folded_indexes_.end()) known->second.trusted = false;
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
    if (known != folded_indexes_.end() &&
        (!known->second.settled || !same_directory(info, known->second.device, known->second.inode,
                                                   known->second.changed_s, known->second.changed_ns))) {
      // Changed, or changed in a tick of the clock that a later change
      // could share: read now, it holds for this run.
      known->second.trusted = false;
    }
    index = folded_index(directory, &info);
  }
  if (index != nullptr) probe_run_directory_ = directory;
  return index;
}

bool drive_layer::watch_directory(const std::string& directory) {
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
  folded_indexes_.erase(directory);
  return true;
}

void drive_layer::drain_watch() {
  alignas(inotify_event) char buffer[4096];
  while (::read(watch_.fd, buffer, sizeof buffer) > 0) {
  }
}

bool drive_layer::take_watched_changes(folded_name_index& index) {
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

int drive_layer::name_status(const bounded_string& name) {
  if (name.empty()) return error_file_not_found;
  const std::string_view text(name.data(), name.size());
  bool bare =
      !name.was_cut() && !holds_nul(name) && !(name == ".") && !(name == "..") && !has_wildcards(text);
  for (std::size_t i = 0; bare && i < name.size(); ++i) {
    if (is_separator(name[i]) || name[i] == ':') bare = false;
  }
  if (bare) {
    folded_name_index* index = nullptr;
    try {
      index = probe_index(current_host_);
    } catch (const std::bad_alloc&) {
      // Changes taken from the watch may be lost with it: read anew when there is room.
      folded_indexes_.erase(current_host_);
      probe_run_directory_.clear();
    }
    if (index != nullptr) {
      return index->names.count(fold_name(std::string_view(name.data(), name.size()))) != 0
                 ? 0
                 : error_file_not_found;
    }
  }
  host_place place;
  int code = locate(name, place, resolve::quick);
  if (code != 0) return code;
  if (place.name.empty()) return 0;  // a directory
  return place.found ? 0 : error_file_not_found;
}

void drive_layer::note_created(const std::string& directory, const std::string& name) {
  probe_run_directory_.clear();
  auto known = folded_indexes_.find(directory);
  if (known == folded_indexes_.end()) return;
  folded_name_index& index = known->second;
  struct stat info {};
  // Only an index that was current just before this create may follow it.
  if (::stat(directory.c_str(), &info) != 0 || !index_was_current_) {
    folded_indexes_.erase(known);
    return;
  }
  index.changed_s = info.st_mtim.tv_sec;
  index.changed_ns = info.st_mtim.tv_nsec;
  index.settled = false;  // a change of others in the same tick would not show
  try {
    index.add(name);
  } catch (const std::bad_alloc&) {
    folded_indexes_.erase(known);  // without the name it would be wrong
  }
}

void drive_layer::folded_name_index::add(std::string_view name) {
  auto [slot, added] = names.try_emplace(fold_name(name), name);
  if (!added && name < std::string_view(slot->second)) slot->second = name;
}

std::string drive_layer::lookup(const std::string& directory, const std::string& name) {
  return lookup_in(directory, nullptr, name);
}

std::string drive_layer::lookup_in(const std::string& directory, const struct stat* known,
                                   const std::string& name, struct stat* entry_status) {
  index_was_current_ = false;
  if (name.empty() || name.find('/') != std::string::npos) return "";
  struct stat local {};
  struct stat& info = entry_status != nullptr ? *entry_status : local;
  if (::lstat(host_child(directory, name).c_str(), &info) == 0) return name;
  // A search pattern names no file: the folded search would only read the directory.
  if (has_wildcards(name)) return "";
  for (int attempt = 0; attempt < 2; ++attempt) {
    folded_name_index* index = nullptr;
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
    folded_indexes_.erase(directory);
  }
  return "";
}

int drive_layer::locate(const bounded_string& path, host_place& place, resolve how) {
  place = host_place{};
  if (path.was_cut() || holds_nul(path)) return error_path_not_found;
  // A file after file of one directory: its way is the one just followed.
  if (std::string last; how != resolve::checked && typed_way(path, place, last)) {
    return locate_last(path, place, how, true, last);
  }
  int drive = current_;
  std::size_t from = 0;
  if (path.size() >= 2 && path[1] == ':') {
    drive = drive_letter_index(path[0]);
    if (!mapped(drive)) return error_path_not_found;
    from = 2;
  }

  std::vector<std::string> parts;
  // Leading parts that are the drive's current directory: host names found
  // when it was entered, so they need no lookup of their own.
  std::size_t known = 0;
  if (!(from < path.size() && is_separator(path[from]))) {
    parts = drives_[drive].parts;
    known = parts.size();
  }
  bool names_directory = true;  // the path ends at a directory, with no last part
  const std::string_view text(path.data(), path.size());
  std::size_t at = from;
  for (std::string_view part; !(part = next_part(text, at)).empty();) {
    names_directory = at < text.size() || part == "." || part == "..";
    take_part(parts, part);
    if (known > parts.size()) known = parts.size();
  }
  // The directories the program stands in keep their host spelling: a path
  // from the root that goes through them upper-cased (as a program makes
  // it) names them and not a sibling that differs only in case. A part that
  // holds a lower-case letter is the host's own spelling, and names the
  // entry of that exact name, as a walk's listing gave it.
  if (known == 0) {
    const std::vector<std::string>& current = drives_[drive].parts;
    while (known < current.size() && known < parts.size() && equal_folded(parts[known], current[known]) &&
           (parts[known] == current[known] || !has_lower_case(parts[known]))) {
      parts[known] = current[known];
      ++known;
    }
  }
  std::string last;
  if (!names_directory && !parts.empty()) {
    last = parts.back();
    parts.pop_back();
    if (known > parts.size()) known = parts.size();
  }

  // The walk starts where the path does: the drive's root, its current
  // directory, or a directory the same path led to a moment ago.
  std::string directory;
  struct stat info {};
  directory_memo* memo = known < parts.size() ? resolved_directory(drive, parts) : nullptr;
  const bool quick = memo != nullptr && how != resolve::checked && !last.empty();
  if (memo != nullptr && !quick) {
    if (::stat(memo->directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_dev != memo->status.st_dev || info.st_ino != memo->status.st_ino) {
      memo->parts.clear();  // gone or replaced: forgotten
      memo = nullptr;
    }
  }
  if (memo != nullptr) {
    if (quick) info = memo->status;  // as it was; the lookup of the last part shows that it still leads there
    directory = memo->directory;
    parts = memo->host_parts;
  } else {
    const std::vector<std::string> typed = parts;
    directory = known > 0 ? host_path(drive, std::vector<std::string>(
                                                 parts.begin(), parts.begin() + static_cast<long>(known)))
                          : drives_[drive].root;
    // Finding that directory shows that the drive is there.
    if (known == 0 && !ready(drive)) return error_not_ready;
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return ready(drive) ? error_path_not_found : error_not_ready;
    }
    for (std::size_t index = known; index < parts.size(); ++index) {
      std::string& part = parts[index];
      std::string actual = lookup_in(directory, &info, part);
      if (actual.empty()) return error_path_not_found;
      std::string next = host_child(directory, actual);
      if (::stat(next.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return error_path_not_found;
      part = actual;
      directory = next;
    }
    if (known < parts.size()) memo = &remember_directory(drive, typed, parts, directory, info);
  }
  // A path from the root that ends in a name: the next one whose text is
  // the same up to that name takes this way unchecked, as a quick look-up
  // through the memo would.
  if (memo != nullptr && how != resolve::checked && !last.empty() && from_root(text)) {
    memo->typed_text.clear();  // none, should the copy find no memory
    memo->typed_text.assign(path.data(), directory_part_length(text));
  }
  place.drive = drive;
  place.parts = parts;
  place.directory = directory;
  place.directory_mode = info.st_mode;
  place.directory_status = info;
  return locate_last(path, place, how, quick, last);
}

bool drive_layer::typed_way(const bounded_string& path, host_place& place, std::string& last) {
  const std::string_view text(path.data(), path.size());
  if (!from_root(text)) return false;
  const std::size_t cut = directory_part_length(text);
  const std::string_view typed(path.data(), cut);
  const std::string_view name(path.data() + cut, path.size() - cut);
  if (name.empty() || name == "." || name == "..") return false;
  for (const directory_memo& memo : resolved_) {
    if (memo.parts.empty() || memo.typed_text != typed) continue;
    place.drive = memo.drive;
    place.parts = memo.host_parts;
    place.directory = memo.directory;
    place.directory_mode = memo.status.st_mode;
    place.directory_status = memo.status;
    last.assign(name);
    return true;
  }
  return false;
}

int drive_layer::locate_last(const bounded_string& path, host_place& place, resolve how, bool quick,
                             const std::string& last) {
  if (!last.empty() && how == resolve::for_open) {
    if (const directory_listing* listing = listed_plain_file(place.directory, last)) {
      place.found = true;
      place.name = last;
      place.listed_file = true;
      place.listed_on_disk = listing->on_disk;
      place.listed_directory = listing->fd;
      return 0;
    }
  }
  if (!last.empty()) {
    struct stat info = place.directory_status;
    std::string actual = lookup_in(place.directory, &info, last, &place.entry_status);
    place.found = !actual.empty();
    place.name = place.found ? actual : last;
    // Through a remembered way that no longer leads there: followed afresh.
    if (quick && !place.found) return locate(path, place, resolve::checked);
  }
  return 0;
}

drive_layer::directory_memo* drive_layer::resolved_directory(int drive,
                                                             const std::vector<std::string>& typed) {
  for (directory_memo& memo : resolved_) {
    if (memo.drive == drive && !memo.parts.empty() && memo.parts == typed) return &memo;
  }
  return nullptr;
}

drive_layer::directory_memo& drive_layer::remember_directory(int drive, const std::vector<std::string>& typed,
                                                             const std::vector<std::string>& host_parts,
                                                             const std::string& directory,
                                                             const struct stat& status) {
  directory_memo& memo = resolved_[next_resolved_];
  next_resolved_ = (next_resolved_ + 1) % resolved_.size();
  // Unused (no parts) until it is whole: a copy may find no memory.
  memo.parts.clear();
  try {
    memo.drive = drive;
    memo.host_parts = host_parts;
    memo.directory = directory;
    memo.status = status;
    memo.typed_text.clear();
    memo.parts = typed;
  } catch (const std::bad_alloc&) {
    memo.parts.clear();
    throw;
  }
  return memo;
}

int drive_layer::enter(int drive, const std::vector<std::string>& parts) {
  // Copied before the host moves: a copy without memory then changes nothing.
  std::vector<std::string> entered = parts;
  std::string host = host_path(drive, parts);
  // Entered through a descriptor: a directory a walk listed is entered as
  // listed, not through a link that took its place.
  const int fd = open_directory(host, O_PATH);
  if (fd < 0 || ::fchdir(fd) != 0) {
    const int failure = errno;
    if (fd >= 0) ::close(fd);
    // The host stays where it was, and so does the current directory.
    return dos_code_for_directory(failure);
  }
  ::close(fd);
  current_ = drive;
  drives_[drive].parts = std::move(entered);
  for (directory_memo& memo : resolved_) memo.typed_text.clear();
  current_host_ = std::move(host);
  return 0;
}

int drive_layer::change_dir(const bounded_string& path) {
  if (path.was_cut() || holds_nul(path) || path.empty()) return error_path_not_found;
  bounded_string rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    int drive = drive_letter_index(path[0]);
    if (!mapped(drive)) return error_invalid_drive;
    if (!ready(drive)) return error_not_ready;
    // The drive change stays even if the rest fails, as in DOS; but a drive
    // whose own current directory cannot be entered is not made current, so
    // the host never stands anywhere else than the current directory says.
    if (drive != current_) {
      int code = enter(drive, drives_[drive].parts);
      if (code != 0) return code;
    }
    if (path.size() == 2) return 0;
    rest = path.substr(2);
  }
  host_place place;
  int code = locate(rest, place);
  if (code != 0) return code;
  if (!place.name.empty()) {
    if (!place.found) return error_path_not_found;
    place.parts.push_back(place.name);
  }
  // The host decides whether it can be entered: a file is no directory (3),
  // a directory without search permission is access denied (5).
  return enter(place.drive, place.parts);
}

int entry_of(const host_place& place, struct stat& info) {
  if (place.name.empty()) return error_access_denied;  // the path names a directory
  if (!place.found) return error_file_not_found;
  info = place.entry_status;
  // A link is followed to what it leads to; anything else is as the lookup found it.
  if (S_ISLNK(info.st_mode) && ::stat(place.host_file().c_str(), &info) != 0)
    return dos_code_from_errno(errno);
  return 0;
}

int drive_layer::locate_entry(const bounded_string& path, host_place& place, struct stat& info) {
  if (path.empty()) return error_file_not_found;
  int code = locate(path, place, resolve::quick);
  return code != 0 ? code : entry_of(place, info);
}

int drive_layer::resolve_file(const bounded_string& dos_path, std::string& host_path, struct stat* status) {
  host_place place;
  struct stat info {};
  int code = locate_entry(dos_path, place, info);
  if (code != 0) return code;
  if (S_ISDIR(info.st_mode)) return error_access_denied;
  host_path = place.host_file();
  if (status != nullptr) *status = info;
  return 0;
}

bool drive_layer::to_dos_path(const std::string& host_path, bounded_string& dos_path) const {
  if (host_path.empty() || host_path[0] != '/') return false;
  std::vector<std::string> rest;
  int best = drive_holding(host_parts(host_path), rest);
  if (best < 0) return false;
  bounded_string out;
  out.append(static_cast<char>('A' + best));
  out.append(":\\");
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A host name with a backslash in it cannot be named in DOS form.
    if (rest[i].find('\\') != std::string::npos) return false;
    if (i > 0) out.append('\\');
    out.append(rest[i].c_str());
  }
  if (out.was_cut()) return false;
  dos_path = out;
  return true;
}

}  // namespace dos::host
