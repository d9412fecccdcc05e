// The command interpreter doscmd, alone and as the runners' default COMSPEC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runners/runner_fixture.h"

namespace {

using runnertest::RunnerTest;
using strings = std::vector<std::string>;

class DoscmdTest : public RunnerTest {
 protected:
  void SetUp() override {
    make_dirs({"work"});
    // SHOUT and shout both known: the word as typed wins; only quiet in lower case.
    write("cmds/SHOUT", "#!/bin/sh\necho upper >> \"$PROBE_LOG\"\n", 0755);
    write("cmds/shout", "#!/bin/sh\necho lower >> \"$PROBE_LOG\"\n", 0755);
    write("cmds/quiet", "#!/bin/sh\necho quiet \"$@\" >> \"$PROBE_LOG\"\n", 0755);
    write("cmds/tell", "#!/bin/sh\necho told \"$@\"\n", 0755);
  }
  testsupport::run_result doscmd(const strings& arguments) const {
    auto o = options(arguments, "work", at("cmds") + ":/usr/bin:/bin");
    return run("doscmd", o);
  }
};

TEST_F(DoscmdTest, RunsTheJoinedLineOnceWithTheShell) {
  const struct {
    strings arguments;
    int exit_code;
    std::string output;
    std::string log;
  } cases[] = {
      {{"/C", "ECHO", "a  b", "c"}, 0, "a b c\n", ""},  // re-read as one line, as DOS does
      {{"/c", "exit", "7"}, 7, "", ""},
      {{"/C", "SHOUT"}, 0, "", "upper\n"},
      {{"/C", "QUIET", "Mixed Case"}, 0, "", "quiet Mixed Case\n"},
      {{"/C", "printf '%s|' \"x  y\"; pwd -P"}, 0, "x  y|" + at("work") + "\n", ""},
      {{"/C", "NOSUCHTHING"}, 127, "", ""},
      // The command word ends where a command name cannot go on: a redirection, a separator.
      {{"/C", "TELL>>$PROBE_LOG", "x"}, 0, "", "told x\n"},
      {{"/C", "TELL;echo", "y"}, 0, "told\ny\n", ""},
      {{"/C", "EXIT>/dev/null", "5"}, 5, "", ""},  // a builtin, known to the shell alone
      {{"/C"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    write("probe.log", "");
    const auto result = doscmd(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.errors;
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(testsupport::read_file(at("probe.log")), c.log);
  }
}

TEST_F(DoscmdTest, WithoutTheSwitchItSaysHowItIsUsed) {
  for (const strings& arguments : {strings{}, strings{"ECHO", "hi"}, strings{"/K", "ECHO"}}) {
    const auto result = doscmd(arguments);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "");
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    EXPECT_NE(result.errors.find("doscmd /C"), std::string::npos) << result.errors;
  }
}

// With COMSPEC unset the runners hand a shell line to the doscmd beside them.
TEST_F(DoscmdTest, IsTheRunnersDefaultInterpreter) {
  make_dirs({"work/a"});
  auto o = options({"echo hi >> seen.txt"}, "work", "/usr/bin:/bin");
  o.env.erase("DOSHOST_DRIVES");  // C=/, so that the interpreter beside Tarvek lies on a drive
  const auto result = run("Tarvek", o);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_NE(result.output.find("\r\n      Comando: echo hi >> seen.txt\r\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(testsupport::read_file(at("work/seen.txt")), "hi\n");
  EXPECT_EQ(testsupport::read_file(at("work/a/seen.txt")), "hi\n");
}

}  // namespace
