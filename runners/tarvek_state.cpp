// The one run of Tarvek.
#include "runners/tarvek.h"

namespace tarvek {

run_state state;

}  // namespace tarvek
