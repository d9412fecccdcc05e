// The one command of a run.
#include "runners/command.h"

namespace runners {

command_state command;

}  // namespace runners
