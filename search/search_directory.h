// The walk of vesk over the files that a file specification selects.
#pragma once

#include "platform/dos.h"

namespace vesk {

// Searches every selected file of one directory, then, with subdirectories,
// each subdirectory in turn; Esc sets abort for the whole walk.
void search_directory(const dos::bounded_string& pattern, const dos::bounded_string& file_spec,
                      bool ignore_case, bool subdirectories, bool& abort);

}  // namespace vesk
