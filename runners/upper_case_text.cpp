// Upper-casing of command words and switches.
#include "runners/command.h"

namespace runners {

// Only a-z change, so accented letters and codes above 127 stay as typed.
void upper_case_text(dos::bounded_string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'a' && c <= 'z') text.set(i, static_cast<char>(c - 'a' + 'A'));
  }
}

}  // namespace runners
