// The state of one run of Tarvek: its switches, the walk and its count.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace tarvek {

inline constexpr const char* program_name = "Tarvek";
inline constexpr const char* banner_name = "*** Tarvek *** ";
inline constexpr const char* credit = "un comando in ogni direttorio, versione 1.0";

struct run_state {
  std::uint8_t saved_attribute = 0;  // the colour found at start, put back at every end
  bool pause = false;                // /P: a key after each directory
  bool exclude = false;              // /X: no run in the start directory
  int parameter_index = 0;           // set by the switch loop; zero, so that the state costs no file bytes
  bool abort = false;                // Esc was pressed
  dos::long_number count = 0;        // directories reached past the abort test
  dos::bounded_string start_directory;
  // The directory being walked, as a full path: each level appends its
  // subdirectory's name and cuts it off again, so a level's frame holds only
  // its directory entry (the stack stays small enough for the deepest DOS path).
  dos::bounded_string walk_path;
};

extern run_state state;

// Runs the command in directory (a full path) and then walks its subdirectories.
void walk_directory(const dos::bounded_string& directory);

}  // namespace tarvek
