// The runner of the shared program cases against the Windows programs under
// Wine, headless, in the prefix that the build made.
#pragma once

#include <map>
#include <string>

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

// UTF-8 text of code page 437 bytes.
std::string utf8_of_cp437(const std::string& bytes);

}  // namespace winecases
