// The walk of vesk over the files that a file specification selects.
#pragma once

#include "platform/dos.h"

#include <cstddef>

namespace vesk {

// Stack that one level of the walk takes at most, with the engine and the
// console calls below it: a subdirectory is entered only while this much is
// free, so the walk goes as deep as memory allows and says where it stops.
// The figure is the build's (search/level_stack_room.cmake), whose DOS stack
// check proves it.
#ifndef VESK_LEVEL_STACK_ROOM
#error "VESK_LEVEL_STACK_ROOM comes from the build: link vesk_routines"
#endif
inline constexpr std::size_t level_stack_room = VESK_LEVEL_STACK_ROOM;
static_assert(level_stack_room > 0 && level_stack_room < 65520, "one level of the walk fits in a stack");

// Searches every selected file of one directory, then, with subdirectories,
// each subdirectory in turn; Esc sets abort for the whole walk.
void search_directory(const dos::bounded_string& pattern, const dos::bounded_string& file_spec,
                      bool ignore_case, bool subdirectories, bool& abort);

}  // namespace vesk
