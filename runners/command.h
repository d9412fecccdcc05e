// What the three runners share: the command they run, resolved once per run
// into a program path and a command tail, and one start of it.
#pragma once

#include "platform/dos.h"

namespace runners {

// How a runner shows its echo line and its failure report.
struct launch_style {
  const char* program_label;      // echo label when a program file was found
  const char* interpreter_label;  // echo label when the interpreter runs the command
  bool coloured;                  // light green echo, light red failure report
};

inline constexpr launch_style tarvek_style{"    Programma: ", "      Comando: ", true};
inline constexpr launch_style drive_runner_style{"  Programma: ", "    Comando: ", false};

// The command of one run, set by resolve_command and unchanged afterwards.
// (The command word is the runner's own: it is not needed after that.)
struct command_state {
  const launch_style* style = &tarvek_style;
  dos::bounded_string program_path;  // what every start hands to exec_program
  dos::bounded_string tail;          // the command line every start hands to it
};

extern command_state command;

// True when name is an existing file that may be opened for writing; clears the status.
bool file_present(const dos::bounded_string& name);

// Sets the program path and tail for word (at parameter position) and writes the echo line.
void resolve_command(const dos::bounded_string& word, int position);

// Starts the program path with the tail once; reports a failed start on the line.
void run_command();

}  // namespace runners
