// What the DOS backend chooses for the seam's types: 32-bit numbers and
// sizes (what DOS gives), the 21 bytes of search state DOS keeps between
// find_first and find_next, a file variable holding its DOS handle, and the
// glyphs as single code page 437 bytes.
#pragma once

#include <cstdint>

#include "platform/common/byte_glyphs.h"

namespace dos {

using long_number = std::int32_t;
using file_size = std::uint32_t;
// The widest word the processor handles in one step (a 386 in real mode).
using machine_word = std::uint32_t;

// The reserved start of the disk transfer area of a directory search.
struct search_state {
  std::uint8_t bytes[21];
  bool active;
};
inline constexpr search_state no_search = {{}, false};

// A file variable for open_file/close_file (the runners' presence test).
struct dos_file {
  bool open = false;
  std::uint16_t handle = 0;
};

using dos_handle = int;

// On DOS the programs keep DOS's habits alone (no --help, no host paths as
// commands), which also keeps their texts out of DOS memory.
inline constexpr bool host_habits = false;

}  // namespace dos
