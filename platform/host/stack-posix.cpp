// The stack on the host: megabytes, far more than any walk of these programs
// takes, so it never stops one.
#include <cstddef>

#include "platform/dos.h"

namespace dos {

std::size_t stack_room() {
  return static_cast<std::size_t>(-1);
}

}  // namespace dos
