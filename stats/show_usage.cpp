// The banner line of Kelvaro and its help, which begins with it.
#include "stats/kelvaro.h"

#include "platform/common/program_habits.h"

namespace kelvaro {

void write_banner_line() {
  dos::write_text(banner_text);
  dos::new_line();
}

// Prints the banner, the fixed help rows and, where both conditions below hold, the Linux notes,
// then ends with exit code 0. The same rows stand in kelvaro_help, which cases K05 and K06 compare
// with the whole screen, so both texts must change together.
void show_usage(bool host_notes) {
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
  for (const char* line : lines) {
    dos::write_text(line);
    dos::new_line();
  }
  if constexpr (dos::host_habits) {
    static const char* const notes[] = {
        " Su Linux:",
        "   ? va tra apici ('?' o /?), o la shell lo può cambiare in un nome di file;",
        "   le opzioni contano per la seconda lettera, in ogni posizione: -v, /Verbose.",
    };
    // kelvaro_help has no such rows, so a run checked against it needs host_notes false.
    if (host_notes) dos::write_lines(notes, sizeof notes / sizeof notes[0]);
  }
  dos::exit_program(0);
}

}  // namespace kelvaro
