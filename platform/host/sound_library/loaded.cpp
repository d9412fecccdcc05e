// The sound library of a dynamically linked program: loaded with dlopen.
#include <dlfcn.h>

#include "platform/host/sound_library.h"

namespace dos::host {

void* load_sound_library() {
  return ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
}

void* sound_library_function(void* library, const char* name) {
  return ::dlsym(library, name);
}

void unload_sound_library(void* library) {
  ::dlclose(library);
}

}  // namespace dos::host
