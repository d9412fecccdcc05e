// The shared program cases against the host programs: exit code and the
// last screen (for Kelvaro also its standard output, line by line).
#include <gtest/gtest.h>

#include "tests/cases/case_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using programcases::program_case;

class ProgramCases : public ::testing::TestWithParam<program_case> {};

TEST_P(ProgramCases, HostRunGivesTheCaseResult) {
  const program_case& c = GetParam();
  testsupport::temp_dir drive;
  programcases::build_case(drive.path(), c, false);
  const programcases::case_result r = programcases::run_on_host(drive.path(), c);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.exit_code, c.exit_code);
  ASSERT_FALSE(r.screens.empty());
  EXPECT_EQ(programcases::used_rows(r.screens.back()), c.screen);
  if (c.standard_output) {
    std::string expected;
    for (const std::string& line : c.screen) expected += line + "\r\n";
    EXPECT_EQ(r.output, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramCases, ::testing::ValuesIn(programcases::all_cases()),
                         [](const ::testing::TestParamInfo<program_case>& param) { return param.param.id; });

}  // namespace
