// Where the suite's command interpreter doscmd lies, for the COMSPEC that the
// layer gives when the host sets none.
#pragma once

#include <string>

#include "platform/bounded_string.h"

namespace dos::host {

// doscmd for a program in program_directory: beside it (the build tree, or an
// install with everything in bin/), else in the suite's libexec folder
// relative to it (the installed layout); when neither holds a program, the
// one beside it. Empty when the directory is unknown.
std::string interpreter_path(const std::string& program_directory);

// COMSPEC when the host sets none: the interpreter as a DOS path, empty when
// it lies on no mapped drive. When the interpreter is missing or on no drive,
// one line on standard error (once per process) tells the user why commands
// that are no program will not start.
bounded_string default_comspec();

}  // namespace dos::host
