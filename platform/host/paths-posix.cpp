// Path text as DOS programs see it: split, expanded, searched along a list,
// and the current directory of each drive. Paths given back use "\" only.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/drives.h"
#include "platform/host/machine.h"
#include "platform/host/wildcard.h"

namespace dos::host {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Makes text remember a cut, so that the layer refuses whatever is built from it.
void mark_cut(bounded_string& text) {
  bounded_string overfull;
  for (std::size_t i = 0; i <= bounded_string::capacity; ++i) overfull.append(' ');
  overfull.truncate(0);
  text.append(overfull);
}

// "/" made "\" and a run of separators made one.
bounded_string dos_form(const bounded_string& text) {
  bounded_string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (is_separator(c)) {
      if (out.back() == '\\' && !out.empty()) continue;
      c = '\\';
    }
    out.append(c);
  }
  if (text.was_cut()) mark_cut(out);
  return out;
}

// An existing entry that is not a directory (DOS 4300h, neither directory
// nor volume label).
bool is_present_file(const bounded_string& path) {
  Place place;
  if (machine().drives.locate(path, place, Drives::resolve::quick) != 0 || !place.found) return false;
  struct stat info = place.entry_status;
  // A link is followed to what it leads to; anything else is as the lookup found it.
  if (S_ISLNK(info.st_mode) && ::stat(place.host_file().c_str(), &info) != 0) return false;
  return !S_ISDIR(info.st_mode);
}

}  // namespace

}  // namespace dos::host

namespace dos {

void split_path(const bounded_string& path, bounded_string& directory, bounded_string& name,
                bounded_string& extension) {
  std::size_t rest = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (host::is_separator(path[i]) || path[i] == ':') rest = i + 1;
  }
  directory = host::dos_form(path.substr(0, rest));
  bounded_string last = path.substr(rest);
  std::size_t dot = last.size();
  for (std::size_t i = 0; i < last.size(); ++i) {
    if (last[i] == '.') {
      dot = i;
      break;
    }
  }
  name = last.substr(0, dot);
  extension = last.substr(dot);
  if (path.was_cut()) {
    host::mark_cut(directory);
    host::mark_cut(name);
    host::mark_cut(extension);
  }
}

bounded_string expand_path(const bounded_string& path) {
  host::Drives& drives = host::machine().drives;
  char letter = static_cast<char>('A' + drives.current_drive());
  std::size_t from = 0;
  if (path.size() >= 2 && path[1] == ':') {
    letter = upper_case(path[0]);
    from = 2;
  }
  std::vector<std::string> parts;
  const bool from_root = from < path.size() && host::is_separator(path[from]);
  if (!from_root && letter >= 'A' && letter <= 'Z') parts = drives.current_parts(letter - 'A');
  std::size_t i = from;
  while (i < path.size()) {
    while (i < path.size() && host::is_separator(path[i])) ++i;
    std::size_t start = i;
    while (i < path.size() && !host::is_separator(path[i])) ++i;
    if (i == start) break;
    std::string part(path.data() + start, i - start);
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  bounded_string out;
  out.append(letter);
  out.append(":\\");
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.append('\\');
    out.append(parts[k].data(), parts[k].size());
  }
  if (!parts.empty() && path.size() > from && host::is_separator(path.back())) out.append('\\');
  for (std::size_t k = 0; k < out.size(); ++k) out.set(k, upper_case(out[k]));
  if (path.was_cut()) host::mark_cut(out);
  return out;
}

bounded_string search_path_list(const bounded_string& name, const bounded_string& list) {
  if (name.empty()) return {};
  if (host::is_present_file(name)) return host::dos_form(name);
  std::size_t start = 0;
  // A list that ends with ";" has no empty element after it.
  while (start < list.size()) {
    std::size_t end = start;
    while (end < list.size() && list[end] != ';') ++end;
    bounded_string candidate = list.substr(start, end - start);
    start = end + 1;
    // An empty element stands for the root of the current drive.
    char last = candidate.back();
    if (candidate.empty() || !(host::is_separator(last) || last == ':')) candidate.append('\\');
    candidate.append(name);
    if (!candidate.was_cut() && host::is_present_file(candidate)) return host::dos_form(candidate);
  }
  return {};
}

bounded_string current_dir(int drive) {
  host::Drives& drives = host::machine().drives;
  return drives.current_dir(drive == 0 ? drives.current_drive() : drive - 1);
}

void change_dir(const bounded_string& path) {
  int code = host::machine().drives.change_dir(path);
  if (code != 0) host::set_pending_status(code);
}

}  // namespace dos
