// The sound library of a statically linked program: there is none, since a
// shared library loaded into a static program would bring a second C library.
#include "platform/host/sound_library.h"

namespace dos::host {

void* load_sound_library() {
  return nullptr;
}

void* sound_library_function(void*, const char*) {
  return nullptr;
}

void unload_sound_library(void*) {}

}  // namespace dos::host
