// Starting programs: by resolved path, failures as DOS codes, the tail split
// into arguments, the current directory inherited, Ctrl-C left to the child,
// the signal handling and mask as they were after every start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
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

void noted(int /*number*/) {}

// The handling of the signals a start changes, and the mask, as the process has them.
struct signal_state {
  void (*interrupt)(int) = nullptr;
  void (*child)(int) = nullptr;
  int child_flags = 0;
  bool blocked[3] = {};  // SIGCHLD, SIGTERM, SIGHUP

  static signal_state now() {
    signal_state state;
    struct sigaction found {};
    ::sigaction(SIGINT, nullptr, &found);
    state.interrupt = found.sa_handler;
    ::sigaction(SIGCHLD, nullptr, &found);
    state.child = found.sa_handler;
    state.child_flags = found.sa_flags;
    sigset_t mask{};
    ::sigprocmask(SIG_BLOCK, nullptr, &mask);
    const int numbers[] = {SIGCHLD, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) state.blocked[i] = sigismember(&mask, numbers[i]) == 1;
    return state;
  }
  bool operator==(const signal_state& other) const {
    return interrupt == other.interrupt && child == other.child && child_flags == other.child_flags &&
           std::equal(std::begin(blocked), std::end(blocked), std::begin(other.blocked));
  }
};

TEST_F(ProcessTest, EveryStartLeavesTheSignalHandlingAndMaskAsTheyWere) {
  // Each program is written with execute permission unless it has no text.
  const struct {
    const char* name;
    std::string text;
    int code;
  } cases[] = {
      // Started and waited for.
      {"probe", "", 0},
      // Its output through the screen, and an exit code of its own.
      {"chatty", "#!/bin/sh\nprintf 'out\\n'\nprintf 'err\\n' >&2\nexit 3\n", 0},
      // posix_spawn itself fails.
      {"garbage", std::string("\x7f\x01garbage\x00\x02", 11), 11},
      // Refused before anything changes.
      {"MISSING", "", 2},
  };
  for (const auto& c : cases) {
    if (c.text.empty()) continue;
    dir_.write(c.name, c.text);
    ::chmod((dir_ / c.name).c_str(), 0755);
  }
  // Handling and a mask unlike what a start sets, so that one that falls
  // back to defaults or unblocks too much shows.
  struct sigaction mine {};
  mine.sa_handler = noted;
  mine.sa_flags = SA_RESTART;
  struct sigaction saved_interrupt {};
  struct sigaction saved_child {};
  ::sigaction(SIGINT, &mine, &saved_interrupt);
  ::sigaction(SIGCHLD, &mine, &saved_child);
  sigset_t hangup{};
  sigemptyset(&hangup);
  sigaddset(&hangup, SIGHUP);
  sigset_t saved_mask{};
  ::sigprocmask(SIG_BLOCK, &hangup, &saved_mask);
  for (const auto& c : cases) {
    const signal_state before = signal_state::now();
    dos::bounded_string path("C:\\");
    path.append(c.name);
    dos::exec_program(path, "");
    EXPECT_EQ(dos::dos_error, c.code) << c.name;
    EXPECT_TRUE(signal_state::now() == before) << c.name;
  }
  ::sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  ::sigaction(SIGINT, &saved_interrupt, nullptr);
  ::sigaction(SIGCHLD, &saved_child, nullptr);
}

}  // namespace
