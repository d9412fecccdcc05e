// The runner of the shared program cases against the Windows programs under
// Wine, headless, in the prefix that the build made.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/cases/case_runner.h"

namespace winecases {

// True when wine can be started here.
bool wine_available();

// Runs the case with the Windows program: its directory C:\<id> is built
// afresh on the prefix's drive C, the started programs of the fixture are
// the Windows helpers, COMSPEC is Windows's own cmd.exe unless the case
// names one. Standard output is given in UTF-8, from the OEM code page.
// How a case runs besides its table entry.
struct wine_options {
  std::map<std::string, std::string> env;  // further environment for the program
  // The program's console is a real one (Wine's, on a pseudo-terminal that
  // script(1) opens), not the virtual screen of a redirected run.
  bool on_console = false;
  // Standard output into this file of the start directory (a shell's
  // redirection), "" for the pipe that gives case_result::output.
  std::string output_file;
};

programcases::case_result run_under_wine(const programcases::program_case& c, const wine_options& how = {});

// Keys typed on the pseudo-terminal of Wine's console: once the output
// holds when (after what the step before waited for), send is typed.
struct pty_step {
  std::string when;
  std::string send;
};

struct pty_run {
  int exit_code = -1;  // -1: killed after the time limit
  std::string output;  // what Wine's console drew on the terminal
  // The step whose text came when the program had ended already, -1 none:
  // the program took more keys than were typed.
  int ended_before_step = -1;
};

// Runs the case's program (or the fixture's program that it names, as
// "ATTESA.EXE") on a real console (Wine's, on a pseudo-terminal
// of this test) with no key schedule: its keys are the bytes typed. With
// virtual_clock its waits take no time.
pty_run run_on_wine_pty(const programcases::program_case& c, const std::vector<pty_step>& steps,
                        bool virtual_clock);

// The program of a fixture file that, on Windows, waits until Ctrl-C ends it
// (with the argument "prendi": takes Ctrl-C, writes "preso", ends with 0).
inline const std::string attesa_helper = "attesa.exe";

// UTF-8 text of code page 437 bytes.
std::string utf8_of_cp437(const std::string& bytes);

}  // namespace winecases
