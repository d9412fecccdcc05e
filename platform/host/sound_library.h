// The sound library (ALSA's libasound), loaded at the first tone. Only a
// program linked to load shared libraries can load it: the programs that
// never sound are linked statically, for a quick start, and link the
// version that has none (a long tone then rings the bell, as where no sound
// device opens).
#pragma once

namespace dos::host {

// The library, or null when there is none to load.
void* load_sound_library();
// A function of the loaded library by name, or null.
void* sound_library_function(void* library, const char* name);
void unload_sound_library(void* library);

}  // namespace dos::host
