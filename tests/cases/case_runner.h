// The two runners of the shared program cases: on the host, and inside
// DOSBox (all the cases of one session at once).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/cases/program_cases.h"
#include "tests/support/screen_snapshot.h"

namespace programcases {

struct case_result {
  int exit_code = -1;
  std::string output;  // standard output (DOS: of a second, redirected run)
  std::vector<testsupport::screen_snapshot> screens;
  // vesk's extraction files (ESTIRPAT.*) in the start directory afterwards.
  std::map<std::string, std::string> extraction_files;
  std::string problem;  // why there is no result, empty when there is one
};

// Writes the case's directory and files below root (the drive's root).
void build_case(const std::string& root, const program_case& c, bool for_dos);

// Runs the case with the host program. Drive C is root, drive Z root/Z (so
// both runs see the drives C and Z), COMSPEC names doscmd in C:\BIN.
case_result run_on_host(const std::string& root, const program_case& c);

// The rows of a screen up to the last one that is not empty.
std::vector<std::string> used_rows(const testsupport::screen_snapshot& screen);

// True when DOSBox can be started here.
bool dosbox_available();

// Runs every case in one DOSBox session with the test builds of the DOS
// programs in program_dir; results in the order of the cases.
std::vector<case_result> run_in_dosbox(const std::string& root, const std::string& program_dir,
                                       const std::vector<program_case>& cases, double& seconds);

}  // namespace programcases
