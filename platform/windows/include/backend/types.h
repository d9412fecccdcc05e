// What the Windows backend chooses for the seam's types. NTFS files pass
// 4 GiB, so sizes and numbers are 64 bits wide; a directory search and a
// file handle are each a slot of the backend's own tables; the glyphs are
// single bytes of the console's OEM code page.
#pragma once

#include <cstdint>

#include "platform/common/byte_glyphs.h"

namespace dos {

// A slot of the backend's table of open files.
using dos_handle = int;
// A slot of the backend's table of directory listings; no_search for none.
using search_state = int;
inline constexpr search_state no_search = -1;

using file_size = std::uint64_t;
using long_number = std::int64_t;
// x86-64 handles eight bytes in one step.
using machine_word = std::uint64_t;

// A Windows console is a DOS box: cmd.exe leaves wildcards to the program
// and its users type /?, so the programs keep DOS's habits.
inline constexpr bool host_habits = false;

// The runners' presence test needs no Windows handle: it looks at the
// file's attributes alone.
struct dos_file {
  bool open = false;
};

}  // namespace dos
