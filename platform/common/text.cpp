// Text helpers that need no backend: the same code serves every platform.
#include "platform/dos.h"

namespace dos {

bounded_string number_to_text(long_number value, int width) {
  char digits[24];
  int count = 0;
  // Work on the negative side so the most negative value needs no special case.
  long_number rest = value > 0 ? -value : value;
  do {
    digits[count++] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) digits[count++] = '-';
  bounded_string out;
  for (int pad = width - count; pad > 0; --pad) out.append(' ');
  while (count > 0) out.append(digits[--count]);
  return out;
}

char upper_case(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace dos
