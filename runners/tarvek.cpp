// Tarvek: runs one command in the current directory and in every directory below it.
#include "runners/tarvek.h"
#include "platform/common/program_habits.h"
#include "runners/command.h"

namespace tarvek {

run_state state;

namespace {

// The help: every line in the colour in force, the closing blank in the
// user's own; ends the program with 0. With host_notes (--help on the host)
// the lines on the host's habits follow it.
[[noreturn]] void show_usage(bool host_notes) {
  static const char* const lines[] = {
      "",
      "Sintassi: Tarvek [Parametri] <ComandoDaEseguire..>",
      "",
      " Cosa fa: esegue il comando passato come parametro su",
      "          ogni SOTTO-DIRETTORIO del disco attuale.",
      " I [Parametri] (opzionali) per Tarvek sono:",
      "      /P - dopo ogni direttorio si aspetta la pressione di un tasto;",
      "      /X - esclude il direttorio attuale dall'elenco di direttori;",
  };
  dos::write_text(banner_name);
  dos::write_text(credit);
  dos::new_line();
  dos::write_lines(lines, sizeof lines / sizeof lines[0]);
  if constexpr (dos::host_habits) {
    static const char* const notes[] = {
        " Su Linux:",
        "   ? e * vanno tra apici, o li espande la shell: Tarvek 'ls *.txt'",
        "   un programma si avvia anche per percorso: /usr/bin/ls, C:/bin/ls, ./prova",
        "   (un parametro che inizia con / e ne contiene un altro è un percorso);",
        "   le opzioni contano solo prima del comando: dopo, sono del comando.",
    };
    if (host_notes) dos::write_lines(notes, sizeof notes / sizeof notes[0]);
  }
  dos::text_attribute = state.saved_attribute;
  dos::write_char(' ');
  dos::new_line();
  dos::exit_program(0);
}

// Settles the switches before the command word; gives the command word.
dos::bounded_string read_switches() {
  dos::bounded_string word;
  for (state.parameter_index = 1;; ++state.parameter_index) {
    const int letter = dos::read_switch(state.parameter_index, word, dos::switch_place::before_command);
    if (letter == dos::not_a_switch) return word;
    if (letter == 'P') {
      state.pause = true;
    } else if (letter == 'X') {
      state.exclude = true;
    } else {
      dos::text_attribute = state.saved_attribute;
      dos::parameter_error(program_name, state.parameter_index);
    }
    if (state.parameter_index >= dos::param_count()) show_usage(false);
  }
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
  if (dos::param_count() == 0) show_usage(false);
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
