// A break ends a program whose output pipe is full and read by nobody: the
// write that waits gives way to Ctrl-C, SIGTERM and SIGHUP, and the output
// still pending is dropped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::run_options;

class FullPipeTest : public ::testing::Test {
 protected:
  // many/ with 20,000 files (a long listing, a long search), and a command
  // that writes 200 KB.
  static void SetUpTestSuite() {
    dir_ = new testsupport::temp_dir;
    dir_->make_dir("many");
    for (int i = 0; i < 20000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "many/f%05d.txt", i);
      const int fd = ::open((*dir_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    dir_->write("bin/talk", "#!/bin/sh\nyes 0123456789 | head -c 200000\n");
    ::chmod((*dir_ / "bin/talk").c_str(), 0755);
    dir_->write("bin/calm", "#!/bin/sh\ntrap '' INT\nyes 0123456789 | head -c 200000\n");
    ::chmod((*dir_ / "bin/calm").c_str(), 0755);
    dir_->make_dir("tree/a");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static testsupport::temp_dir* dir_;
};

testsupport::temp_dir* FullPipeTest::dir_ = nullptr;

TEST_F(FullPipeTest, BreakEndsAProgramWaitingToWrite) {
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::string cwd;
    int number;
    bool to_group;  // as the terminal sends Ctrl-C; else to the program alone, as kill does
  } cases[] = {
      {"Kelvaro", {"/V"}, "many", SIGTERM, false},
      {"Kelvaro", {"/V"}, "many", SIGINT, true},
      {"Kelvaro", {"/V"}, "many", SIGHUP, false},
      {"vesk", {"XY", "*.TXT", "-", "-"}, "many", SIGTERM, false},
      {"vesk", {"XY", "*.TXT", "-", "-"}, "many", SIGINT, true},
      {"Tarvek", {"talk"}, "tree", SIGTERM, false},
      {"Tarvek", {"talk"}, "tree", SIGINT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(c.number) + (c.to_group ? " to the group" : ""));
    run_options options = testsupport::drive_run_options("C=" + dir_->path(), *dir_ / c.cwd, c.arguments);
    options.env["PATH"] = (*dir_ / "bin") + ":/usr/bin:/bin";
    options.signal_when_output_full = c.number;
    options.signal_group = c.to_group;
    options.timeout_seconds = 20;
    const testsupport::run_result result =
        testsupport::run_program(testsupport::program_path(c.program), options);
    EXPECT_EQ(result.exit_code, 255) << result.errors;
    EXPECT_TRUE(result.errors.empty()) << result.errors;
  }
}

// A command that takes Ctrl-C and goes on leaves the run going: the output
// that waited meanwhile is all written once the pipe is read again.
TEST_F(FullPipeTest, CtrlCThatTheCommandTakesDropsNothing) {
  run_options options = testsupport::drive_run_options("C=" + dir_->path(), *dir_ / "tree", {"calm"});
  options.env["PATH"] = (*dir_ / "bin") + ":/usr/bin:/bin";
  options.signal_when_output_full = SIGINT;
  options.signal_group = true;
  options.read_after_signal = true;
  options.timeout_seconds = 60;
  const testsupport::run_result result =
      testsupport::run_program(testsupport::program_path("Tarvek"), options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = result.output.find("0123456789\n", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 2U * (200000 / 11));  // in both directories
  EXPECT_NE(result.output.find("2 DIRETTORI USATI."), std::string::npos);
}

}  // namespace
