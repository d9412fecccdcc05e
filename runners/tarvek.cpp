// Tarvek: runs one command in the current directory and in every directory below it.
#include "runners/tarvek.h"
#include "platform/common/program_habits.h"
#include "runners/command.h"

namespace tarvek {

run_state state;

namespace {

// Ends the program after a wrong switch at the parameter being examined.
[[noreturn]] void parameter_error() {
  dos::text_attribute = state.saved_attribute;
  dos::write_text("Tarvek: parametro errato in posizione ");
  dos::write_number(state.parameter_index);
  dos::new_line();
  dos::exit_program(2);
}

// Settles the switches before the command word; gives the command word.
dos::bounded_string read_switches() {
  state.parameter_index = 1;
  dos::bounded_string word;
  dos::upper_parameter(1, word);
  while (dos::is_switch_before_command(word)) {
    const char letter = dos::switch_letter(word);
    if (letter == 'P') {
      state.pause = true;
    } else if (letter == 'X') {
      state.exclude = true;
    } else {
      parameter_error();
    }
    if (state.parameter_index >= dos::param_count()) show_usage();
    ++state.parameter_index;
    dos::upper_parameter(state.parameter_index, word);
  }
  return word;
}

// The count line and the closing "." in the user's colour.
void write_summary() {
  if (state.abort) {
    dos::set_text_color(dos::colour_light_red);
    dos::write_text("     !INTERRUZIONE UTENTE!");
    dos::new_line();
  }
  if (state.exclude && state.count > 0) --state.count;
  dos::set_text_color(dos::colour_light_green);
  dos::write_number(state.count, 10);
  dos::write_text(state.count == 1 ? " DIRETTORIO USATO" : " DIRETTORI USATI");
}

}  // namespace

}  // namespace tarvek

// Switches, resolution, the walk from the current directory, the summary; back to the start directory.
void dos::program_main() {
  using namespace tarvek;
  state.saved_attribute = dos::text_attribute;
  const dos::habit_request request = dos::lone_habit_request();
  if (dos::param_count() == 0) show_usage();
  if (request == dos::habit_request::usage) show_usage(true);
  dos::set_text_color(dos::colour_white);
  dos::write_text(banner_name);
  dos::set_text_color(dos::colour_light_cyan);
  dos::write_text(credit);
  dos::new_line();
  if (request == dos::habit_request::version) {
    dos::text_attribute = state.saved_attribute;
    dos::exit_program(0);
  }

  const dos::bounded_string word = read_switches();
  runners::command.style = &runners::tarvek_style;
  runners::resolve_command(word, state.parameter_index);

  state.start_directory = dos::current_dir(0);
  state.count = 0;
  state.abort = false;
  walk_directory(state.start_directory);
  write_summary();
  dos::change_dir(state.start_directory);
  dos::io_result();
  dos::text_attribute = state.saved_attribute;
  dos::write_char('.');
  dos::new_line();
}
