// The first line of a run and of the help.
#include "stats/kelvaro.h"

namespace kelvaro {

void write_banner_line() {
  dos::write_text(banner_text);
  dos::new_line();
}

}  // namespace kelvaro
