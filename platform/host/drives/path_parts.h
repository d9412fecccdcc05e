// A path as a list of parts, the way the drive layer and expand_path read it:
// runs of separators as one, "." dropped, ".." back one part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host {

// A DOS path separator: "\" or "/".
constexpr bool is_separator(char c) {
  return c == '\\' || c == '/';
}
inline bool is_host_separator(char c) {
  return c == '/';
}

// directory + "/" + name, without doubling the root's "/".
inline std::string host_child(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// A path that holds a NUL byte names nothing on the host.
inline bool holds_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

// The next part of path from at: separators skipped, then the part up to the
// next one; at is left just behind it. Empty when no part is left.
std::string_view next_part(std::string_view path, std::size_t& at, bool (*separator)(char) = is_separator);

// Host path parts: "." dropped, ".." taken back, runs of "/" as one.
std::vector<std::string> host_parts(std::string_view path);

// One part taken into a way given as parts: "." leaves it, ".." goes back
// one part (never above the first), anything else is added.
void take_part(std::vector<std::string>& parts, std::string_view part);

}  // namespace dos::host
