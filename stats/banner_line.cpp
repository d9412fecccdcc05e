// The first line of a run and of the help.
#include "stats/kelvaro.h"

namespace kelvaro {

namespace {

constexpr const char* banner_name = "*** Kelvaro *** ";
constexpr const char* credit = "file e byte del direttorio, versione 1.0";

}  // namespace

void write_banner_line() {
  dos::write_text(banner_name);
  dos::write_text(credit);
  dos::new_line();
}

}  // namespace kelvaro
