// The help of Tarvek.
#include "runners/tarvek.h"

#include "platform/common/program_habits.h"

namespace tarvek {

// Every line in the colour in force; the closing blank in the user's own.
void show_usage(bool host_notes) {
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
  // The banner ends in a blank and no line break, so the credit lands on the same row.
  dos::write_text(banner_name);
  dos::write_text(credit);
  dos::new_line();
  for (const char* line : lines) {
    dos::write_text(line);
    dos::new_line();
  }
  // Decided when compiling, while host_notes is decided at run time: the notes need both to be
  // true.
  if constexpr (dos::host_habits) {
    static const char* const notes[] = {
        " Su Linux:",
        "   ? e * vanno tra apici, o li espande la shell: Tarvek 'ls *.txt'",
        "   un programma si avvia anche per percorso: /usr/bin/ls, C:/bin/ls, ./prova",
        "   (un parametro che inizia con / e ne contiene un altro è un percorso);",
        "   le opzioni contano solo prima del comando: dopo, sono del comando.",
    };
    // The count comes from the array itself, so a note can be added or dropped without touching
    // this call.
    if (host_notes) dos::write_lines(notes, sizeof notes / sizeof notes[0]);
  }
  // saved_attribute must have been filled from the start colour before this point, or its initial
  // 0 is put back; set ahead of the blank, so that the blank carries it.
  dos::text_attribute = state.saved_attribute;
  dos::write_char(' ');
  dos::new_line();
  dos::exit_program(0);
}

}  // namespace tarvek
