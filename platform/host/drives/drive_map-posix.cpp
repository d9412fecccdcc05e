// The drive map and the current directory of every drive.
#include "platform/host/drives/drive_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/host/drives/path_parts.h"
#include "platform/host/drives/path_resolver.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/errors.h"

namespace dos::host {

namespace {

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

}  // namespace

int drive_map::letter_index(char c) {
  char upper = fold_letter(c);
  return upper >= 'A' && upper <= 'Z' ? upper - 'A' : -1;
}

bool drive_map::configure(const std::string& map, const std::string& host_cwd, std::string& error) {
  for (drive_state& drive : drives_) drive = drive_state{};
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
    int letter = equals == 1 ? letter_index(entry[0]) : -1;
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
  current_host_ = host_path(current_, drives_[current_].parts);
  follow_host_directory();
  return true;
}

int drive_map::drive_holding(const std::vector<std::string>& path, std::vector<std::string>& rest) const {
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

bool drive_map::mapped(int drive) const {
  return drive >= 0 && drive < drive_count && drives_[drive].mapped;
}

bool drive_map::ready(int drive) const {
  if (!mapped(drive)) return false;
  struct stat info {};
  const std::string& root = drives_[drive].root;
  return ::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(root.c_str(), R_OK | X_OK) == 0;
}

std::string drive_map::host_path(int drive, const std::vector<std::string>& parts) const {
  std::string out = drives_[drive].root;
  for (const std::string& part : parts) {
    if (out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

void drive_map::follow_host_directory() {
  // Started programs inherit it; a directory that has vanished leaves the old one.
  if (ready(current_)) (void)::chdir(current_host_.c_str());
}

bounded_string drive_map::current_dir(int drive) const {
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

int drive_map::enter(int drive, const std::vector<std::string>& parts, directory_ways& ways) {
  // Copied before the host moves: a copy without memory then changes nothing.
  std::vector<std::string> entered = parts;
  std::string host = host_path(drive, parts);
  // Entered through a descriptor: a directory a walk listed is entered as
  // listed, not through a link that took its place.
  const int fd = ways.open_directory(host, O_PATH);
  if (fd < 0 || ::fchdir(fd) != 0) {
    const int failure = errno;
    if (fd >= 0) ::close(fd);
    // The host stays where it was, and so does the current directory.
    return dos_code_for_directory(failure);
  }
  ::close(fd);
  current_ = drive;
  drives_[drive].parts = std::move(entered);
  ways.entered();
  current_host_ = std::move(host);
  return 0;
}

int drive_map::change_dir(const bounded_string& path, directory_ways& ways) {
  if (path.was_cut() || holds_nul({path.data(), path.size()}) || path.empty()) return error_path_not_found;
  bounded_string rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    int drive = letter_index(path[0]);
    if (!mapped(drive)) return error_invalid_drive;
    if (!ready(drive)) return error_not_ready;
    // The drive change stays even if the rest fails, as in DOS; but a drive
    // whose own current directory cannot be entered is not made current, so
    // the host never stands anywhere else than the current directory says.
    if (drive != current_) {
      int code = enter(drive, drives_[drive].parts, ways);
      if (code != 0) return code;
    }
    if (path.size() == 2) return 0;
    rest = path.substr(2);
  }
  host_place place;
  int code = ways.locate(rest, place);
  if (code != 0) return code;
  if (!place.name.empty()) {
    if (!place.found) return error_path_not_found;
    place.parts.push_back(place.name);
  }
  // The host decides whether it can be entered: a file is no directory (3),
  // a directory without search permission is access denied (5).
  return enter(place.drive, place.parts, ways);
}

bool drive_map::to_dos_path(const std::string& host_path, bounded_string& dos_path) const {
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
