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

constexpr int text_mode_colour_80x25 = 3;
constexpr int help_exit_code = 2;

constexpr const char* credit_text = "Utilita' per archivi di testo, uso libero.";

constexpr help_row help_rows[] = {
    {2, row_kind::typed, ""},
    {10, row_kind::title, nullptr},
    {10, row_kind::credit, nullptr},
    {2, row_kind::typed, ""},
    {2, row_kind::typed, "SINTASSI DI LANCIO:"},
    {15, row_kind::typed, "  VESK [StrCerc] [NomeFileJolly] [/U] [/S]"},
    {2, row_kind::typed, ""},
    {2, row_kind::typed, "   Nota: ogni parametro  deve essere nella sua posizione,"},
    {2, row_kind::typed, "   percio', due parametri  non possono  essere  scambiati"},
    {2, row_kind::typed, "   di posto tra loro;  se non si intende attivare uno dei"},
    {2, row_kind::typed, "   due parametri finali,  basta sostituirlo  con qualcosa"},
    {2, row_kind::typed, "   che non sia la definizione del parametro (es: \"-\",\"x\")"},
    {2, row_kind::typed, "   Se mancano dei parametri, verranno chiesti all'utente."},
    {2, row_kind::typed, ""},
    {2, row_kind::pause, "[Premi Un Tasto Per Continuare]"},
    {2, row_kind::typed, "  Dove: [StrCerc] = stringa da ricercare in formato Ascii"},
    {2, row_kind::typed, "            (sostituendo al carattere spazio il car. \"_\"."},
    {2, row_kind::typed, "            Nota: possono essere  inseriti tutti e solo i"},
    {2, row_kind::typed, "            caratteri digitabili da tastiera."},
    {2, row_kind::typed, "        [NomeFileJolly] = nome del (o dei) file in cui si"},
    {2, row_kind::typed, "            ricerchera' la stringa."},
    {2, row_kind::typed, "            Per specificare piu' file, usare i \"caratteri"},
    {2, row_kind::typed, "            jolly\" del DOS \"?\" e \"*\" (vedere manuale Dos)."},
    {2, row_kind::typed, "        [/U] = se attivato (posto a \"/U\" o \"/u\") forzera'"},
    {2, row_kind::typed, "            nella fase di ricerca  della stringa, tutti i"},
    {2, row_kind::typed, "            caratteri (in StrCerc e in cio' che  si legge"},
    {2, row_kind::typed, "            dal file) al corrispondente  maiuscolo: cosi'"},
    {2, row_kind::typed, "            non ci sara' differenza  maiuscole/minuscole."},
    {2, row_kind::typed, "            Se non attivato (qualsiasi  cosa  di diverso),"},
    {2, row_kind::typed, "            si terra' conto della differenza (es:A <> a)."},
    {2, row_kind::typed, "        [/S] = se attivato  forzera' la ricerca  anche ai"},
    {2, row_kind::typed, "            file presenti in tutte le sottodirectory."},
    {2, row_kind::pause, "[Premi Un Tasto Per Terminare]"},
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

// Shows a pause prompt from column 1 and takes one key; the carriage return
// lets the next typed line overwrite the prompt.
void pause_for_key(const char* prompt) {
  dos::write_text(prompt);
  dos::write_char('\r');
  dos::read_keystroke();
}

bool help_requested() {
  if (dos::param_count() == 0) return false;
  const dos::bounded_string first = dos::param_str(1);
  return first == "?" || first == "/?";
}

}  // namespace

void help_screen() {
  if (!help_requested()) return;
  dos::set_text_color(dos::colour_green);
  dos::set_text_background(dos::colour_black);
  dos::clear_screen();
  dos::randomize();

  std::uint8_t speed = 1;
  int colour = dos::colour_green;
  for (const help_row& row : help_rows) {
    if (row.colour != colour) {
      colour = row.colour;
      dos::set_text_color(colour);
    }
    switch (row.kind) {
      case row_kind::typed:
        type_line(row.text, speed);
        break;
      case row_kind::title:
        type_line(title_line(), speed);
        break;
      case row_kind::credit:
        type_line(credit_text, speed);
        break;
      case row_kind::pause:
        pause_for_key(row.text);
        break;
    }
  }
  dos::set_text_mode(text_mode_colour_80x25);
  dos::exit_program(help_exit_code);
}

}  // namespace vesk
