// Path parts: the walk over separators and the "." and ".." rule.
#include "platform/host/drives/path_parts.h"

namespace dos::host {

std::string_view next_part(std::string_view path, std::size_t& at, bool (*separator)(char)) {
  while (at < path.size() && separator(path[at])) ++at;
  const std::size_t start = at;
  while (at < path.size() && !separator(path[at])) ++at;
  // Leading and repeated separators are skipped, so an empty part means the path is used up:
  // "a//b/" gives "a", "b", then "".
  return path.substr(start, at - start);
}

void take_part(std::vector<std::string>& parts, std::string_view part) {
  if (part == ".") return;
  if (part == "..") {
    // With nothing left to remove, ".." is dropped, so "a/../../b" ends as "b" alone.
    if (!parts.empty()) parts.pop_back();
    return;
  }
  parts.emplace_back(part);
}

std::vector<std::string> host_parts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::string_view part; !(part = next_part(path, at, is_host_separator)).empty();)
    take_part(parts, part);
  return parts;
}

}  // namespace dos::host
