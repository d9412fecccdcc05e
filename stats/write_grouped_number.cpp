// Numbers with "." as thousands separator, kept inside their field while it has room.
#include "stats/kelvaro.h"

namespace kelvaro {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// Each dot takes the place of a leading blank while there is one, so the text
// stays width wide until it no longer fits; a sign or blank stops the grouping.
dos::bounded_string grouped_number_text(dos::long_number value, int width) {
  dos::bounded_string text = dos::number_to_text(value, width);
  // p counts positions from 1, as the grouping is easiest said that way.
  long p = static_cast<long>(text.size()) - 2;
  while (p > 1) {
    if (!is_digit(text[static_cast<std::size_t>(p - 2)])) break;
    text.insert(static_cast<std::size_t>(p - 1), '.');
    p -= 3;
    if (text[0] == ' ') {
      text.erase_front(1);
      p -= 1;
    }
  }
  return text;
}

void write_grouped_number(dos::long_number value, int width) {
  dos::write_text(grouped_number_text(value, width));
}

}  // namespace kelvaro
