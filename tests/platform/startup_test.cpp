// How a program starts and ends on the host, seen from outside: start-up
// errors of the machine, closed standard descriptors, Ctrl-Break at the end
// of the keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::program_path;
using testsupport::run_options;
using testsupport::run_program;

// The probe started in dir, mapped as drive C.
run_options probe_in(const testsupport::temp_dir& dir, const std::string& mode) {
  // Built anew for each run, so a setting that one case puts in env cannot leak into the next. The
  // tests index env afterwards to replace the drive map or to add settings.
  run_options options;
  options.arguments = {mode};
  options.cwd = dir.path();
  options.env = {{"DOSHOST_DRIVES", "C=" + dir.path()}};
  return options;
}

// Each case breaks one rule of the map's letter=directory entries, which are separated by
// semicolons. The refusal has to come before the probe does anything: exit code 125, one line on
// the error stream and nothing on standard output.
TEST(Startup, MalformedDriveMapStopsWithOneLineNamingTheEntry) {
  testsupport::temp_dir dir;
  // The message is in the programs' Italian.
  const struct {
    std::string map;
    // The part of the map the message must quote. In a map of several entries it is the faulty
    // one: for "C=<dir>;D" just "D". "c=/" after "C=<dir>" counts as a second C, so letters are
    // compared without regard to case.
    std::string named;
    std::string says;
  } cases[] = {
      {"C" + dir.path(), "C" + dir.path(), "attesa lettera=direttorio"},
      {"1=" + dir.path(), "1=" + dir.path(), "una lettera da A a Z"},
      {"C=relative/dir", "C=relative/dir", "percorso assoluto"},
      {"C=" + dir.path() + ";D", "D", "voce errata"},
      {"C=" + dir.path() + ";c=/", "c=/", "assegnato due volte"},
  };
  for (const auto& c : cases) {
    run_options options = probe_in(dir, "pressed");
    options.env["DOSHOST_DRIVES"] = c.map;
    auto result = run_program(program_path("dosprobe"), options);
    EXPECT_EQ(result.exit_code, 125) << c.map;
    EXPECT_NE(result.errors.find("DOSHOST_DRIVES"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(c.named), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
    // Exactly one newline: a second message, or a usage text after the first, would fail here.
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    EXPECT_TRUE(result.output.empty()) << result.output;
  }
}

// The probe still starts in the temporary directory, but drive C is its subdirectory "mapped". The
// working directory is thus the parent of the mapped one and has no DOS path.
TEST(Startup, WorkingDirectoryOnNoDriveIsAnError) {
  testsupport::temp_dir dir;
  dir.make_dir("mapped");
  run_options options = probe_in(dir, "pressed");
  options.env["DOSHOST_DRIVES"] = "C=" + (dir / "mapped");
  auto result = run_program(program_path("dosprobe"), options);
  EXPECT_EQ(result.exit_code, 125);
  EXPECT_NE(result.errors.find(dir.path()), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("non sta su nessun disco"), std::string::npos) << result.errors;
  EXPECT_TRUE(result.output.empty());
}

TEST(Startup, MalformedKeyScheduleNamesItsLine) {
  testsupport::temp_dir dir;
  dir.write("keys", "# a comment\n0 \"ok\"\n10 Bogus\n");
  run_options options = probe_in(dir, "pressed");
  options.env["DOSHOST_CLOCK"] = "virtual";
  options.env["DOSHOST_KEYS"] = dir / "keys";
  auto result = run_program(program_path("dosprobe"), options);
  EXPECT_EQ(result.exit_code, 125);
  EXPECT_NE(result.errors.find("DOSHOST_KEYS"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("riga 3: tasto sconosciuto \"Bogus\""), std::string::npos) << result.errors;
}

TEST(Startup, LogFileThatCannotBeWrittenIsNamedInItalian) {
  testsupport::temp_dir dir;
  for (const char* setting : {"DOSHOST_SPEAKER", "DOSHOST_SCREEN"}) {
    run_options options = probe_in(dir, "pressed");
    // The directory "missing" is never made, so the log cannot be created there.
    options.env[setting] = dir / "missing/log.txt";
    auto result = run_program(program_path("dosprobe"), options);
    EXPECT_EQ(result.exit_code, 125) << setting;
    EXPECT_NE(result.errors.find(std::string(setting) + ": impossibile scrivere " +
                                 (dir / "missing/log.txt") + ": file o direttorio inesistente"),
              std::string::npos)
        << result.errors;
  }
}

// A log that is no regular file (a FIFO nobody reads, a device) would hold
// the start or swallow the log: it is refused at once.
TEST(Startup, LogThatIsNoRegularFileIsRefusedWithoutWaiting) {
  testsupport::temp_dir dir;
  // Opening a FIFO for writing normally blocks until somebody opens it for reading, and nobody
  // does here. /dev/null covers the other half: it opens at once and takes every write, so only a
  // check of the file's kind can refuse it.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  for (const char* setting : {"DOSHOST_SPEAKER", "DOSHOST_SCREEN"}) {
    for (const std::string& log : {dir / "fifo", std::string("/dev/null")}) {
      SCOPED_TRACE(std::string(setting) + "=" + log);
      run_options options = probe_in(dir, "pressed");
      options.env[setting] = log;
      // Sets a limit on the run, so that a start held by the FIFO is not waited for without end.
      options.timeout_seconds = 20;
      auto result = run_program(program_path("dosprobe"), options);
      EXPECT_EQ(result.exit_code, 125);
      EXPECT_EQ(result.errors, "dosprobe: " + std::string(setting) + ": impossibile scrivere " + log +
                                   ": non è un file normale\n");
      EXPECT_TRUE(result.output.empty()) << result.output;
    }
  }
}

// Each refused value sits beside a taken one at the limit. Seeds go up to 4294967295, the largest
// 32-bit value, and 4294967296 is one too many. Leading zeros do not count against the length. "
// 7" and "-1" are forms that strtoul would accept, so a plain call to it would not pass.
TEST(Startup, TestSettingsAreCheckedBeforeTheyAreTrusted) {
  testsupport::temp_dir dir;
  dir.make_dir("adir");
  // One byte over 1 MiB. Both this file and the next hold only comments, so their size alone
  // decides.
  dir.write("huge", std::string((1 << 20) + 1, '#'));
  // The first line is 12 bytes with its newline, so 12 + (1048576 - 12) makes exactly 1 MiB, the
  // largest schedule taken.
  dir.write("fits", "# a comment\n" + std::string((1 << 20) - 12, '#'));
  const struct {
    std::string variable;
    std::string value;
    bool taken;
  } cases[] = {
      {"DOSHOST_KEYS", "/dev/zero", false},    {"DOSHOST_KEYS", dir / "adir", false},
      {"DOSHOST_KEYS", dir / "huge", false},   {"DOSHOST_KEYS", dir / "fits", true},
      {"DOSHOST_SEED", "abc", false},          {"DOSHOST_SEED", "12x", false},
      {"DOSHOST_SEED", "-1", false},           {"DOSHOST_SEED", "4294967296", false},
      {"DOSHOST_SEED", " 7", false},           {"DOSHOST_SEED", "4294967295", true},
      {"DOSHOST_SEED", "0004294967295", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable + "=" + c.value);
    run_options options = probe_in(dir, "pressed");
    options.env["DOSHOST_CLOCK"] = "virtual";
    options.env[c.variable] = c.value;
    auto result = run_program(program_path("dosprobe"), options);
    if (c.taken) {
      EXPECT_EQ(result.exit_code, 255) << result.errors;  // the keys run out: Ctrl-Break
      continue;
    }
    EXPECT_EQ(result.exit_code, 125);
    // With a start position of 0, rfind can match only at the beginning, so this checks that the
    // message starts with the program and the variable.
    EXPECT_EQ(result.errors.rfind("dosprobe: " + c.variable + ": ", 0), 0U) << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    EXPECT_TRUE(result.output.empty()) << result.output;
  }
}

TEST(Startup, AParameterLongerThanABoundedStringIsAnError) {
  testsupport::temp_dir dir;
  // Exactly 255 x's: a search string of 300 cut down to 255 would match this line, and the user
  // would get a hit for a text that is not in the file.
  dir.write("A.TXT", std::string(255, 'x') + "\n");
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    // Counted in DOS words over the whole command line, not in host arguments. The second case
    // passes two arguments that make four words: x, "two, words" and the 256 y's, hence 4.
    // Kelvaro's 255 characters are just within the limit.
    int position;  // 0: taken
  } cases[] = {
      // A search for the first 255 characters would find one that is not there.
      {"vesk", {std::string(300, 'x'), "A.TXT", "-", "-"}, 1},
      // Parameters as DOS has them: runs of characters above 32 (the host quotes go in).
      {"vesk", {"x", "\"two words\" " + std::string(256, 'y')}, 4},
      {"Tarvek", {"/X", "echo", std::string(256, 'z')}, 3},
      {"Kelvaro", {std::string(255, 'k')}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(c.position));
    run_options options;
    options.arguments = c.arguments;
    options.cwd = dir.path();
    options.env = {{"DOSHOST_DRIVES", "C=" + dir.path()}, {"DOSHOST_CLOCK", "virtual"}};
    auto result = run_program(program_path(c.program), options);
    if (c.position == 0) {
      EXPECT_EQ(result.exit_code, 0) << result.errors;
      continue;
    }
    EXPECT_EQ(result.exit_code, 125);
    // Named by the program, as a host tool names itself.
    EXPECT_EQ(result.errors,
              c.program + ": parametro " + std::to_string(c.position) + " più lungo di 255 caratteri\n");
    EXPECT_TRUE(result.output.empty()) << result.output;
    // The directory is shared by the cases, so a file left by one of them would show in the later
    // ones too.
    EXPECT_FALSE(dir.exists("ESTIRPAT.001"));
  }
}

// The probe prints each key as its decimal code: 'a' is 97 and 'b' is 98. The third wait finds the
// input at its end and ends the program with 255 instead of waiting forever.
TEST(Startup, EndOfKeysAtAWaitIsCtrlBreak) {
  testsupport::temp_dir dir;
  run_options options = probe_in(dir, "pressed");
  options.stdin_data = "ab";
  auto result = run_program(program_path("dosprobe"), options);
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(result.output, "97 98 end^C\r\n");
}

// With descriptor 0 closed, the next file opened would get that number, as POSIX gives out the
// lowest free one, and its bytes could be read as keys. No key code before "end" shows that this
// did not happen.
TEST(Startup, ClosedStandardInputIsNoKeyboardAndNoFileTakesItsPlace) {
  testsupport::temp_dir dir;
  run_options options = probe_in(dir, "pressed");
  options.close_stdin = true;
  auto result = run_program(program_path("dosprobe"), options);
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(result.output, "end^C\r\n");
}

// Only the number is looked for in the report, so its wording may change freely.
TEST(Faults, StackOverflowEndsWithAReportAnd202) {
  testsupport::temp_dir dir;
  run_options options = probe_in(dir, "overflow");
  auto result = run_program(program_path("dosprobe"), options);
  EXPECT_EQ(result.exit_code, 202);
  EXPECT_NE(result.errors.find("202"), std::string::npos) << result.errors;
}

TEST(Faults, DivisionFaultEndsWithAReportAnd200) {
  testsupport::temp_dir dir;
  run_options options = probe_in(dir, "fault");
  // The probe takes a key in this mode before it faults. With no input, the wait itself would end
  // the run with 255.
  options.stdin_data = "k";
  auto result = run_program(program_path("dosprobe"), options);
  EXPECT_EQ(result.exit_code, 200);
  EXPECT_NE(result.errors.find("200"), std::string::npos) << result.errors;
}

}  // namespace
