// The command of a run, the presence test the resolution makes, and one
// start of the resolved command.
#include "runners/command.h"

#include "platform/common/program_habits.h"

namespace runners {

command_state command;

// A missing file, a directory and a read-only file all count as absent.
bool file_present(const dos::bounded_string& name) {
  if (name.empty()) return false;
  dos::dos_file file;
  dos::open_file(file, name);
  if (dos::io_result() != 0) return false;
  dos::close_file(file);
  dos::io_result();  // the close's status is of no interest, but must not stay pending
  return true;
}

// The started program's own exit code is never read: only a start that fails is reported.
void run_command() {
  dos::exec_program(command.program_path, command.tail);
  if (dos::dos_error == 0) return;
  if (command.style->coloured) dos::set_text_color(dos::colour_light_red);
  dos::write_text("ERRORE #");
  dos::write_number(dos::dos_error);
  dos::write_text(" - ");
}

}  // namespace runners
