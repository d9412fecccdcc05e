// The help of Tarvek.
#include "runners/tarvek.h"

namespace tarvek {

// Every line in the colour in force; the closing blank in the user's own.
void show_usage() {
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
  for (const char* line : lines) {
    dos::write_text(line);
    dos::new_line();
  }
  dos::text_attribute = state.saved_attribute;
  dos::write_char(' ');
  dos::new_line();
  dos::exit_program(0);
}

}  // namespace tarvek
