// The shared program cases against the Windows programs under Wine: every
// case that holds on Windows, compared with its table entry (exit code, last
// screen) and with the host run of the same case: vesk's extraction files
// byte for byte, and the standard output, after the code page, byte for byte.
#include <gtest/gtest.h>

#include "tests/cases/case_runner.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/wine_runner.h"

namespace {

using programcases::program_case;

class WineCases : public ::testing::TestWithParam<program_case> {};

TEST_P(WineCases, WindowsRunGivesTheCaseResult) {
  const program_case& c = GetParam();
  if (!c.not_on_windows.empty()) GTEST_SKIP() << c.not_on_windows;
  // Wine is part of the test set-up (scripts/setup.sh installs it): its
  // absence is a failure, never a silent skip.
  ASSERT_TRUE(winecases::wine_available()) << "wine is not installed; scripts/setup.sh installs wine64";
  const programcases::case_result w = winecases::run_under_wine(c);
  EXPECT_EQ(w.problem, "");
  EXPECT_EQ(w.exit_code, c.exit_code);
  ASSERT_FALSE(w.screens.empty());
  EXPECT_EQ(programcases::used_rows(w.screens.back()), c.screen);

  testsupport::temp_dir drive;
  programcases::build_case(drive.path(), c, false);
  const programcases::case_result h = programcases::run_on_host(drive.path(), c);
  EXPECT_EQ(w.extraction_files, h.extraction_files);
  // vesk's help (exit code 2) types with random slips, seeded from the
  // clock here: its output is compared in the seeded test below.
  const bool typed_help = c.program == "vesk" && c.exit_code == 2;
  if (c.standard_output || (c.program == "vesk" && !typed_help)) {
    EXPECT_EQ(w.output, h.output);
  }
}

// With DOSHOST_SEED the help's random slips are the host's, so its typed
// output is the same, byte for byte after the code page.
TEST(WineRuns, SeededHelpTypesAsOnTheHost) {
  ASSERT_TRUE(winecases::wine_available()) << "wine is not installed; scripts/setup.sh installs wine64";
  program_case c;
  c.id = "SEEDED";
  c.program = "vesk";
  c.arguments = {"/?"};
  c.keys = "0 \"x\"\n10000 Enter\n20000 Enter\n";
  const programcases::case_result w = winecases::run_under_wine(c, {{"DOSHOST_SEED", "4242"}});
  testsupport::temp_dir drive;
  programcases::build_case(drive.path(), c, false);
  testsupport::run_options options =
      testsupport::drive_run_options("C=" + drive.path(), drive.path() + "/SEEDED", c.arguments);
  options.env["DOSHOST_SEED"] = "4242";
  options.env["DOSHOST_KEYS"] = drive.path() + "/keys";
  testsupport::write_file(drive.path() + "/keys", c.keys);
  const testsupport::run_result h = testsupport::run_program(testsupport::program_path("vesk"), options);
  EXPECT_EQ(w.exit_code, h.exit_code);
  ASSERT_GT(h.output.size(), 1000U);
  EXPECT_EQ(w.output, h.output);
}

INSTANTIATE_TEST_SUITE_P(Table, WineCases, ::testing::ValuesIn(programcases::all_cases()),
                         [](const ::testing::TestParamInfo<program_case>& param) { return param.param.id; });

}  // namespace
