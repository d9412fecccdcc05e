// Kelvaro: tells how many files the current directory holds and how many
// bytes they take; /V lists them, /D names the directory, /Q drops the banner.
#include "stats/kelvaro.h"
#include "platform/common/shown_name.h"

#include "platform/common/program_habits.h"

namespace {

// Entries with any of these bits are not files to count.
constexpr std::uint8_t not_counted = dos::attr_system | dos::attr_volume | dos::attr_directory;

struct run_state {
  bool list = false;       // /V
  bool directory = false;  // /D
  bool quiet = false;      // /Q
  int parameter_count = 0;
  int parameter_index = 0;
  dos::bounded_string text;  // the parameter being examined; later the directory for /D
  dos::long_number file_count = 0;
  dos::long_number byte_total = 0;
};

run_state state;

// Writes "*** Kelvaro *** " and the credit, and ends the line.
void write_banner_line() {
  dos::write_text(kelvaro::banner_text);
  dos::new_line();
}

// Writes the help (banner line first, whatever /Q says) and ends the program
// with 0; with host_notes (--help on the host) the lines on the host's habits
// follow it.
[[noreturn]] void show_usage(bool host_notes) {
  static const char* const lines[] = {
      "",
      "Sintassi: Kelvaro [/V]",
      "",
      " Cosa fa: stampa una statistica dei file contenuti",
      "          nel direttorio attuale.",
      " Opzioni: /V - visualizza tutti i nomi di file",
      "          /D - alla fine stampa il direttorio corrente",
      "          /Q - non stampa la scritta iniziale",
  };
  write_banner_line();
  dos::write_lines(lines, sizeof lines / sizeof lines[0]);
  if constexpr (dos::host_habits) {
    static const char* const notes[] = {
        " Su Linux:",
        "   ? va tra apici ('?' o /?), o la shell lo può cambiare in un nome di file;",
        "   le opzioni contano per la seconda lettera, in ogni posizione: -v, /Verbose.",
    };
    if (host_notes) dos::write_lines(notes, sizeof notes / sizeof notes[0]);
  }
  dos::exit_program(0);
}

// Sets the flags from the switches; the help or a wrong switch ends the run here.
void read_parameters() {
  state.parameter_count = dos::param_count();
  for (state.parameter_index = 1; state.parameter_index <= state.parameter_count; ++state.parameter_index) {
    const int letter = dos::read_switch(state.parameter_index, state.text, dos::switch_place::anywhere);
    if (state.text[0] == '?') show_usage(false);
    if (letter == dos::not_a_switch) continue;
    switch (letter) {  // none, as in a lone "/", is wrong too
      case '?':
        show_usage(false);
      case 'V':
        state.list = true;
        break;
      case 'D':
        state.directory = true;
        break;
      case 'Q':
        state.quiet = true;
        break;
      default:
        dos::parameter_error("Kelvaro", state.parameter_index);
    }
  }
}

// Counts (and with /V lists) the entries that are neither system, label nor directory.
void scan_directory() {
  state.file_count = 0;
  state.byte_total = 0;
  dos::dir_entry entry;
  dos::find_first("*.*", dos::mask_all, entry);
  while (dos::dos_error == dos::error_none) {
    if ((entry.attribute & not_counted) == 0) {
      const auto size = static_cast<dos::long_number>(entry.size);
      if (state.list) kelvaro::write_list_line(entry.name, size);
      ++state.file_count;
      state.byte_total += size;
    }
    dos::find_next(entry);
  }
}

// "Totale: " or, with /D, the directory in 34 columns and a blank; then the count and the bytes.
void write_total_line() {
  if (state.directory) {
    state.text = dos::current_dir(0);
    const bool cut = state.text.was_cut();
    state.text = dos::shown_name(state.text);
    dos::write_text(state.text);
    // A path too long for the text is cut: marked, so that it never seems to name another directory.
    if (cut) dos::write_text("...");
    for (std::size_t columns = dos::text_columns(state.text); columns < kelvaro::directory_columns;
         ++columns) {
      dos::write_char(' ');
    }
    dos::write_char(' ');
  } else {
    dos::write_text("Totale: ");
  }
  kelvaro::write_grouped_number(state.file_count, kelvaro::count_width);
  dos::write_text(" file,  ");
  kelvaro::write_grouped_number(state.byte_total, kelvaro::total_width);
  dos::write_text(" byte");
  dos::new_line();
}

}  // namespace

void dos::program_main() {
  dos::use_standard_output();
  const dos::habit_request request = dos::lone_habit_request();
  if (request == dos::habit_request::version) {
    write_banner_line();
    dos::exit_program(0);
  }
  dos::new_line();
  if (request == dos::habit_request::usage) show_usage(true);
  read_parameters();
  if (!state.quiet) write_banner_line();
  scan_directory();
  write_total_line();
  dos::exit_program(0);
}
