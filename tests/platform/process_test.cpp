// Starting programs: by resolved path, failures as DOS codes, the tail split
// into arguments, the current directory inherited, Ctrl-C left to the child.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.make_dir("work/deeper");
    // Records its working directory and each argument on a line of its own.
    dir_.write("probe",
               "#!/bin/sh\npwd > \"$OUT\"\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$OUT\"; done\n");
    ::chmod((dir_ / "probe").c_str(), 0755);
    setenv("OUT", (dir_ / "record.txt").c_str(), 1);
    std::string error;
    ASSERT_TRUE(platformtest::start_headless("C=" + dir_.path(), dir_.path(), error)) << error;
  }
  void TearDown() override { unsetenv("OUT"); }
  testsupport::temp_dir dir_;
};

TEST_F(ProcessTest, RunsInTheCurrentDirectoryWithTheTailSplit) {
  dos::change_dir("C:\\WORK\\DEEPER");
  ASSERT_EQ(dos::io_result(), 0);
  dos::exec_program("C:\\probe", " /C  \"two words\" say\"\"x  \"q\"\"uote\" ");
  EXPECT_EQ(dos::dos_error, 0);
  EXPECT_EQ(dir_.read("record.txt"), dir_.path() + "/work/deeper\n[/C]\n[two words]\n[sayx]\n[q\"uote]\n");
}

TEST_F(ProcessTest, FailedStartsGiveTheirDosCodes) {
  dir_.write("notes.txt", "just text\n");
  dir_.write("noexec", "#!/bin/sh\necho hi\n");
  ::chmod((dir_ / "noexec").c_str(), 0644);
  dir_.write("badformat", std::string("\x7f\x01garbage\x00\x02", 11));
  ::chmod((dir_ / "badformat").c_str(), 0755);
  const struct {
    const char* path;
    int code;
  } cases[] = {
      {"C:\\MISSING.EXE", 2}, {"C:\\NODIR\\X.EXE", 3}, {"C:\\noexec", 5},
      {"C:\\work", 5},        {"C:\\badformat", 11},   {"", 2},
  };
  for (const auto& c : cases) {
    dos::dos_error = -1;
    dos::exec_program(c.path, "");
    EXPECT_EQ(dos::dos_error, c.code) << c.path;
  }
}

TEST_F(ProcessTest, CutPathOrTailIsRefused) {
  dos::bounded_string long_tail;
  for (int i = 0; i < 300; ++i) long_tail.append('x');
  dos::exec_program("C:\\probe", long_tail);
  EXPECT_EQ(dos::dos_error, 10);
  EXPECT_FALSE(dir_.exists("record.txt"));

  dos::bounded_string long_path("C:\\");
  for (int i = 0; i < 300; ++i) long_path.append('p');
  dos::exec_program(long_path, "");
  EXPECT_EQ(dos::dos_error, 3);
}

TEST_F(ProcessTest, CtrlCDuringTheChildGoesToTheChildFirst) {
  // As Ctrl-C on a terminal reaches both: the waiting parent and the child.
  // This child catches it and goes on, so the parent goes on too (a child
  // ended by it ends the runner: see the runners' interruption tests).
  dir_.write("interrupt",
             "#!/bin/sh\ntrap 'echo caught > \"$OUT\"' INT\nkill -INT $PPID\nkill -INT $$\n"
             "echo survived >> \"$OUT\"\n");
  ::chmod((dir_ / "interrupt").c_str(), 0755);
  dos::exec_program("C:\\interrupt", "");
  EXPECT_EQ(dos::dos_error, 0);
  EXPECT_EQ(dos::host::pending_signal, 0);
  EXPECT_EQ(dir_.read("record.txt"), "caught\nsurvived\n");
}

TEST_F(ProcessTest, HeadlessChildOutputMovesTheCursorAsOnATerminal) {
  // A terminal in its normal mode turns the child's LF into CR LF.
  dir_.write("lines", "#!/bin/sh\nprintf 'one\\ntwo\\nend'\nprintf 'err\\n' >&2\n");
  ::chmod((dir_ / "lines").c_str(), 0755);
  dos::goto_xy(1, 1);
  dos::exec_program("C:\\lines", "");
  EXPECT_EQ(dos::dos_error, 0);
  EXPECT_EQ(dos::cursor_y(), 4);
  EXPECT_EQ(dos::cursor_x(), 1);
}

}  // namespace
