// The shared habits of the programs; only the seam is used, so every backend
// gets them as they are.
#include "platform/common/program_habits.h"

namespace dos {

unsigned char read_keystroke() {
  const unsigned char key = read_key();
  if (key == key_extended) read_key();
  return key;
}

// Only a-z change, so accented letters and codes above 127 stay as typed.
void upper_case_text(bounded_string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) text.set(i, upper_case(text[i]));
}

void upper_parameter(int index, bounded_string& text) {
  text = param_str(index);
  upper_case_text(text);
}

bool is_switch(const bounded_string& parameter) {
  return parameter[0] == '/' || parameter[0] == '-';
}

char switch_letter(const bounded_string& parameter) {
  return upper_case(parameter[1]);
}

}  // namespace dos
