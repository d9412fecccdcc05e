// The help screen: two pages typed out by type_line, each closed by a pause,
// then the screen is cleared and the program ends.
#include "search/help_screen.h"

#include "platform/common/program_habits.h"

namespace vesk {
namespace {

enum class row_kind { typed, title, credit, pause };

struct help_row {
  int colour;
  row_kind kind;
  const char* text;
};

using dos::colour_green;
using dos::colour_light_green;
using dos::colour_white;

constexpr int text_mode_colour_80x25 = 3;
constexpr int help_exit_code = 2;

constexpr const char* credit_text = "Utilita' per archivi di testo, uso libero.";

constexpr help_row help_rows[] = {
    {colour_green, row_kind::typed, ""},
    {colour_light_green, row_kind::title, nullptr},
    {colour_light_green, row_kind::credit, nullptr},
    {colour_green, row_kind::typed, ""},
    {colour_green, row_kind::typed, "SINTASSI DI LANCIO:"},
    {colour_white, row_kind::typed, "  VESK [StrCerc] [NomeFileJolly] [/U] [/S]"},
    {colour_green, row_kind::typed, ""},
    {colour_green, row_kind::typed, "   Nota: ogni parametro  deve essere nella sua posizione,"},
    {colour_green, row_kind::typed, "   percio', due parametri  non possono  essere  scambiati"},
    {colour_green, row_kind::typed, "   di posto tra loro;  se non si intende attivare uno dei"},
    {colour_green, row_kind::typed, "   due parametri finali,  basta sostituirlo  con qualcosa"},
    {colour_green, row_kind::typed, "   che non sia la definizione del parametro (es: \"-\",\"x\")"},
    {colour_green, row_kind::typed, "   Se mancano dei parametri, verranno chiesti all'utente."},
    {colour_green, row_kind::typed, ""},
    {colour_green, row_kind::pause, "[Premi Un Tasto Per Continuare]"},
    {colour_green, row_kind::typed, "  Dove: [StrCerc] = stringa da ricercare in formato Ascii"},
    {colour_green, row_kind::typed, "            (sostituendo al carattere spazio il car. \"_\"."},
    {colour_green, row_kind::typed, "            Nota: possono essere  inseriti tutti e solo i"},
    {colour_green, row_kind::typed, "            caratteri digitabili da tastiera."},
    {colour_green, row_kind::typed, "        [NomeFileJolly] = nome del (o dei) file in cui si"},
    {colour_green, row_kind::typed, "            ricerchera' la stringa."},
    {colour_green, row_kind::typed, "            Per specificare piu' file, usare i \"caratteri"},
    {colour_green, row_kind::typed, "            jolly\" del DOS \"?\" e \"*\" (vedere manuale Dos)."},
    {colour_green, row_kind::typed, "        [/U] = se attivato (posto a \"/U\" o \"/u\") forzera'"},
    {colour_green, row_kind::typed, "            nella fase di ricerca  della stringa, tutti i"},
    {colour_green, row_kind::typed, "            caratteri (in StrCerc e in cio' che  si legge"},
    {colour_green, row_kind::typed, "            dal file) al corrispondente  maiuscolo: cosi'"},
    {colour_green, row_kind::typed, "            non ci sara' differenza  maiuscole/minuscole."},
    {colour_green, row_kind::typed, "            Se non attivato (qualsiasi  cosa  di diverso),"},
    {colour_green, row_kind::typed, "            si terra' conto della differenza (es:A <> a)."},
    {colour_green, row_kind::typed, "        [/S] = se attivato  forzera' la ricerca  anche ai"},
    {colour_green, row_kind::typed, "            file presenti in tutte le sottodirectory."},
    {colour_green, row_kind::pause, "[Premi Un Tasto Per Terminare]"},
};

// The title line: the long title whole, with its frame and a full stop.
dos::bounded_string title_line() {
  dos::bounded_string line = "-=V.E.S.K.=- ";
  line += long_title_first;
  line += ' ';
  line += long_title_second;
  line += '.';
  return line;
}

// The text a row shows once typed.
dos::bounded_string row_text(const help_row& row) {
  if (row.kind == row_kind::title) return title_line();
  if (row.kind == row_kind::credit) return dos::bounded_string(credit_text);
  return dos::bounded_string(row.text);
}

// A line as the typed screen ends up showing it, written at once.
void write_help_line(const dos::bounded_string& text) {
  if (!text.empty()) {
    dos::write_text(help_indent);
    dos::write_text(text);
  }
  dos::new_line();
}

// The help of --help on the host: every row at once, without typing, pauses
// or clearing, then the lines on the host's habits; the program ends with 0,
// as a usage does there.
[[noreturn]] void write_help_at_once() {
  static const char* const notes[] = {
      "  Su Linux: ? e * vanno tra apici, o li espande la shell:",
      "            vesk Fattura '*.TXT' - /S",
      "            ogni nome di estrazione è seguito da un NUL e le",
      "            righe finiscono con CR LF: | tr -d '\\r\\0' li toglie.",
  };
  for (const help_row& row : help_rows) {
    if (row.kind != row_kind::pause) write_help_line(row_text(row));
  }
  for (const char* note : notes) write_help_line(dos::bounded_string(note));
  dos::exit_program(0);
}

bool help_requested() {
  if (dos::param_count() == 0) return false;
  const dos::bounded_string first = dos::param_str(1);
  return first == "?" || first == "/?";
}

}  // namespace

void help_screen() {
  if constexpr (dos::host_habits) {
    if (dos::lone_habit_request() == dos::habit_request::usage) write_help_at_once();
  }
  if (!help_requested()) return;
  dos::set_text_color(colour_green);
  dos::set_text_background(dos::colour_black);
  dos::clear_screen();
  dos::randomize();

  // Paged or saved (`vesk /? | less`): the text of the pages, at once, and
  // no pause, so the pager keeps the terminal's keys.
  const bool plain = dos::console_redirected_from_terminal();
  std::uint8_t speed = 1;
  int colour = colour_green;
  for (const help_row& row : help_rows) {
    if (row.colour != colour) {
      colour = row.colour;
      dos::set_text_color(colour);
    }
    if (row.kind == row_kind::pause) {
      // From column 1, so that the next typed line overwrites the prompt.
      if (!plain) dos::pause_for_key(row.text, dos::pause_wait::row_start);
      continue;
    }
    const dos::bounded_string text = row_text(row);
    if (plain) {
      write_help_line(text);
    } else {
      type_line(text, speed);
    }
  }
  dos::set_text_mode(text_mode_colour_80x25);
  dos::exit_program(help_exit_code);
}

}  // namespace vesk
