// One start of the resolved command.
#include "runners/command.h"

namespace runners {

// The started program's own exit code is never read: only a start that fails is reported.
void run_command() {
  dos::exec_program(command.program_path, command.tail);
  if (dos::dos_error == 0) return;
  if (command.style->coloured) dos::set_text_color(12);
  dos::write_text("ERRORE #");
  dos::write_number(dos::dos_error);
  dos::write_text(" - ");
}

}  // namespace runners
