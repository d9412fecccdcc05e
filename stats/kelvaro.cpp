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

// Ends the program after a wrong switch at the parameter being examined.
[[noreturn]] void parameter_error() {
  dos::write_text("Kelvaro: parametro errato in posizione ");
  dos::write_number(state.parameter_index);
  dos::new_line();
  dos::exit_program(2);
}

// Sets the flags from the switches; the help or a wrong switch ends the run here.
void read_parameters() {
  state.parameter_count = dos::param_count();
  for (state.parameter_index = 1; state.parameter_index <= state.parameter_count; ++state.parameter_index) {
    state.text = dos::param_str(state.parameter_index);
    if (state.text[0] == '?') kelvaro::show_usage();
    if (!dos::is_switch(state.text)) continue;
    switch (dos::switch_letter(state.text)) {  // none, as in a lone "/", is wrong too
      case '?':
        kelvaro::show_usage();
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
        parameter_error();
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
    kelvaro::write_banner_line();
    dos::exit_program(0);
  }
  dos::new_line();
  if (request == dos::habit_request::usage) kelvaro::show_usage(true);
  read_parameters();
  if (!state.quiet) kelvaro::write_banner_line();
  scan_directory();
  write_total_line();
  dos::exit_program(0);
}
