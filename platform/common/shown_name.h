// How the programs show a name of the file system: a host name may hold
// control characters (a line end, ESC, the 8-bit CSI), which shown raw would
// break a one-line-per-entry list or act on the terminal.
#pragma once

#include "platform/bounded_string.h"

namespace dos {

// The name with every control character as "?": C0 (0-31), DEL (127) and C1
// (U+0080 to U+009F, the UTF-8 pairs C2 80 to C2 9F, one "?" for the pair).
// Every other byte stays; the name itself, used for opening, is not changed.
bounded_string shown_name(const bounded_string& name);

}  // namespace dos
