// The per-drive main body, run in this process, so that where it leaves the
// machine can be seen: back on the start drive, in its start directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "tests/runners/runner_fixture.h"
#include "tests/support/headless_machine.h"

namespace {

class DriveReturnTest : public runnertest::RunnerTest {
 protected:
  void SetUp() override {
    char here[PATH_MAX];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    test_cwd_ = here;
    ::setenv("PROBE_LOG", at("probe.log").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("PROBE_LOG");
    EXPECT_EQ(::chdir(test_cwd_.c_str()), 0);
  }
  std::string test_cwd_;
};

TEST_F(DriveReturnTest, EndsOnTheStartDriveInItsStartDirectory) {
  make_dirs({"c/bin", "d/work", "e", "f"});
  probe("c/bin/probe");
  dos::host::start_options start = testsupport::headless_options(
      "C=" + at("c") + ";D=" + at("d") + ";E=" + at("e") + ";F=" + at("f"), at("d/work"));
  start.arguments = {"C:\\bin\\probe"};
  std::string error;
  ASSERT_TRUE(dos::host::start_machine(start, error)) << error;
  dos::program_main();
  EXPECT_EQ(run_dirs(), (std::vector<std::string>{"/c", "/d/work", "/e", "/f"}));
  EXPECT_EQ(dos::current_dir(0), "D:\\work");
  EXPECT_EQ(dos::current_dir(6), "F:\\");
  char here[PATH_MAX];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(std::string(here), at("d/work"));
}

}  // namespace
