// The walk of vesk over the files that a file specification selects.
#pragma once

#include "platform/dos.h"

#include <cstddef>

namespace vesk {

// Stack that one level of the walk takes at most, with the engine and the
// console calls below it: a subdirectory is entered only while this much is
// free, so the walk goes as deep as memory allows and says where it stops.
// The DOS build's stack check proves the figure (platform/dos/programs.cmake
// reads it from here).
inline constexpr std::size_t level_stack_room = 2240;

// Searches every selected file of one directory, then, with subdirectories,
// each subdirectory in turn; Esc sets abort for the whole walk.
void search_directory(const dos::bounded_string& pattern, const dos::bounded_string& file_spec,
                      bool ignore_case, bool subdirectories, bool& abort);

}  // namespace vesk
