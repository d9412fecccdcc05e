// Orvantel and Brintova: run one command on every drive of their range, C to
// Z or the floppy drives A and B. One source; the build picks the variant.
#include "platform/common/program_habits.h"
#include "runners/command.h"

namespace {

#if defined(DRIVE_RUNNER_FLOPPY)
constexpr char first_drive = 'A';
constexpr char last_drive = 'B';
constexpr const char* banner_line = "*** Brintova *** un comando su ogni disco floppy, versione 1.0";
constexpr const char* syntax_line = "Sintassi: Brintova [/P] <ComandoDaEseguire..>";
constexpr const char* last_help_line = "          ogni disco FLOPPY esistente.";
constexpr const char* quoting_note = "   ? e * vanno tra apici, o li espande la shell: Brintova 'ls *.txt'";
#else
constexpr char first_drive = 'C';
constexpr char last_drive = 'Z';
constexpr const char* banner_line = "*** Orvantel *** un comando su ogni disco rigido, versione 1.0";
constexpr const char* syntax_line = "Sintassi: Orvantel [/P] <ComandoDaEseguire..>";
constexpr const char* last_help_line = "          ogni disco rigido (HARD-DISK) esistente.";
constexpr const char* quoting_note = "   ? e * vanno tra apici, o li espande la shell: Orvantel 'ls *.txt'";
#endif

// The state of one run: the command is the runners' (runners::command).
struct run_state {
  bool pause = false;  // /P: a key after each drive
};

run_state state;

// Writes the six help lines and ends the program with 0; with host_notes
// (--help on the host) the lines on the host's habits follow them.
[[noreturn]] void show_usage(bool host_notes) {
  static const char* const lines[] = {
      banner_line,   "", syntax_line, "", " Cosa fa: esegue il comando passato come parametro su",
      last_help_line};
  dos::write_lines(lines, sizeof lines / sizeof lines[0]);
  if constexpr (dos::host_habits) {
    const char* const notes[] = {
        " Su Linux:",
        quoting_note,
        "   un programma si avvia anche per percorso: /usr/bin/df, C:/bin/df, ./prova",
        "   (un parametro che inizia con / e ne contiene un altro è un percorso);",
        "   solo il primo parametro può essere /P: dopo il comando, è del comando;",
        "   i dischi sono quelli di DOSHOST_DRIVES (se non è impostata, solo C=/).",
    };
    if (host_notes) dos::write_lines(notes, sizeof notes / sizeof notes[0]);
  }
  dos::exit_program(0);
}

// Makes the drive current in its own current directory and starts the command
// there; a drive that cannot be made current is passed over without a word.
void visit_drive(char letter) {
  dos::change_dir(dos::current_dir(letter - 'A' + 1));
  if (dos::io_result() != 0) return;
  dos::write_char(letter);
  dos::write_text(": ");
  runners::run_command();
  if (state.pause) dos::pause_for_key(dos::key_prompt, dos::pause_wait::next_line);  // any key goes on
}

// Every drive of the range, then back to the start drive and directory. Out
// of line, so that its strings are not on the stack with the resolution's
// (the drive loop's chain is the shorter one: its strings cost no memory).
[[gnu::noinline]] void visit_drives() {
  const dos::bounded_string start_directory = dos::current_dir(0);
  for (char letter = first_drive; letter <= last_drive; ++letter) visit_drive(letter);
  dos::change_dir(start_directory);
  dos::io_result();
}

}  // namespace

// The switch, help or banner, resolution, every drive of the range; back to
// the start drive and directory. Without a command word (no parameter, or a
// switch alone) there is nothing to run: the help.
void dos::program_main() {
  const dos::habit_request request = dos::lone_habit_request();
  if (request == dos::habit_request::version) {
    dos::write_text(banner_line);
    dos::new_line();
    dos::exit_program(0);
  }
  state.pause = false;
  // On the stack: the deepest call below is short enough for it, and the
  // memory it would take for good is as tight.
  dos::bounded_string word;
  int position = 1;
  const int letter = dos::read_switch(1, word, dos::switch_place::before_command);
  if (letter != dos::not_a_switch) {
    state.pause = letter == 'P';  // any other switch letter is ignored
    position = 2;
    dos::upper_parameter(2, word);
  }
  if (word.empty()) show_usage(request == dos::habit_request::usage);
  dos::write_text(banner_line);
  dos::new_line();

  runners::command.style = &runners::drive_runner_style;
  runners::resolve_command(word, position);

  visit_drives();
}
