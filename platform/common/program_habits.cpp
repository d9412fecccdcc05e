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

bool is_host_path(const bounded_string& parameter) {
  if (parameter[0] != '/') return false;
  for (std::size_t i = 1; i < parameter.size(); ++i) {
    if (parameter[i] == '/') return true;
  }
  return false;
}

void parameter_error(const char* program, int position) {
  write_text(program);
  write_text(": parametro errato in posizione ");
  write_number(position);
  new_line();
  exit_program(2);
}

// Only with no other parameter: "vesk --help *.TXT" still searches for --help.
habit_request host_habit_request() {
  if (param_count() != 1) return habit_request::none;
  const bounded_string parameter = param_str(1);
  if (parameter == "--help" || parameter == "-h") return habit_request::usage;
  if (parameter == "--version") return habit_request::version;
  return habit_request::none;
}

}  // namespace dos
