// What the host backend chooses for the seam's types: 64-bit sizes so large
// files show their true size, a search slot of its own, and the glyphs as
// UTF-8 (the host draws UTF-8 text).
#pragma once

#include <cstdint>

namespace dos {

using long_number = std::int64_t;
using file_size = std::uint64_t;
// The widest word the processor handles in one step.
using machine_word = std::uint64_t;

// The backend's search slot, -1 when none.
using search_state = int;
inline constexpr search_state no_search = -1;

// A file variable for open_file/close_file (the runners' presence test).
struct dos_file {
  bool open = false;
};

using dos_handle = int;

// The programs run on a POSIX host, whose shell expands wildcards and whose
// users type --help and host paths: the programs take those habits too.
inline constexpr bool host_habits = true;

// Glyphs of code page 437 the programs draw, as UTF-8 sequences.
namespace glyph {
inline constexpr const char* box_top_left = "\xE2\x94\x8C";      // 218
inline constexpr const char* box_horizontal = "\xE2\x94\x80";    // 196
inline constexpr const char* box_top_right = "\xE2\x94\x90";     // 191
inline constexpr const char* box_vertical = "\xE2\x94\x82";      // 179
inline constexpr const char* box_bottom_left = "\xE2\x94\x94";   // 192
inline constexpr const char* box_bottom_right = "\xE2\x94\x98";  // 217
inline constexpr const char* full_block = "\xE2\x96\x88";        // 219
}  // namespace glyph

}  // namespace dos
