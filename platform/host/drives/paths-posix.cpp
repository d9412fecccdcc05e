// Path text as DOS programs see it: split, expanded, searched along a list,
// and the current directory of each drive. Paths given back use "\" only.
#include <sys/stat.h>

#include <new>
#include <string>
#include <vector>

#include "platform/common/program_habits.h"
#include "platform/dos.h"
#include "platform/host/drives/drive_layer.h"
#include "platform/host/drives/path_parts.h"
#include "platform/host/drives/wildcard.h"
#include "platform/host/machine.h"

namespace dos::host {

namespace {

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
  if (text.was_cut()) out.mark_cut();
  return out;
}

// An existing entry that is not a directory (DOS 4300h, neither directory
// nor volume label).
bool is_present_file(const bounded_string& path) {
  host_place place;
  struct stat info {};
  return machine().drives.locate_entry(path, place, info) == 0 && !S_ISDIR(info.st_mode);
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
    directory.mark_cut();
    name.mark_cut();
    extension.mark_cut();
  }
}

// Without memory for its parts, the full form is empty and marked cut, so
// that whatever takes it refuses it rather than naming another file.
bounded_string expand_path(const bounded_string& path) try {
  host::drive_layer& drives = host::machine().drives;
  char letter = static_cast<char>('A' + drives.current_drive());
  std::size_t from = 0;
  if (path.size() >= 2 && path[1] == ':') {
    letter = upper_case(path[0]);
    from = 2;
  }
  std::vector<std::string> parts;
  const bool from_root = from < path.size() && host::is_separator(path[from]);
  if (!from_root && letter >= 'A' && letter <= 'Z') parts = drives.current_parts(letter - 'A');
  const std::string_view text(path.data(), path.size());
  std::size_t at = from;
  for (std::string_view part; !(part = host::next_part(text, at)).empty();) host::take_part(parts, part);
  bounded_string out;
  out.append(letter);
  out.append(":\\");
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.append('\\');
    out.append(parts[k].data(), parts[k].size());
  }
  if (!parts.empty() && path.size() > from && host::is_separator(path.back())) out.append('\\');
  upper_case_text(out);
  if (path.was_cut()) out.mark_cut();
  return out;
} catch (const std::bad_alloc&) {
  bounded_string none;
  none.mark_cut();
  return none;
}

// Without memory to look a candidate up, nothing is found.
bounded_string search_path_list(const bounded_string& name, const bounded_string& list) try {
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
} catch (const std::bad_alloc&) {
  return {};
}

bounded_string current_dir(int drive) {
  host::drive_layer& drives = host::machine().drives;
  return drives.current_dir(drive == 0 ? drives.current_drive() : drive - 1);
}

void change_dir(const bounded_string& path) {
  int code = error_no_memory;
  try {
    code = host::machine().drives.change_dir(path);
  } catch (const std::bad_alloc&) {
    // Nothing has changed: the host moves only once the way is found.
  }
  if (code != 0) host::set_pending_status(code);
}

}  // namespace dos
