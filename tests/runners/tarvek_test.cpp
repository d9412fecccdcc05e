// Tarvek end to end: the walk, its switches, keys, help, colours and summary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/runners/runner_fixture.h"
#include "tests/support/screen_snapshot.h"

namespace {

using runnertest::RunnerTest;
using strings = std::vector<std::string>;

const std::string banner = "*** Tarvek *** un comando in ogni direttorio, versione 1.0";

// The line end of the help's first line and the lines after it.
const std::string help_body = "\r\n" + runnertest::tarvek_usage + " \r\n";

class TarvekTest : public RunnerTest {
 protected:
  // The start directory work/ and the probe bin/probe on PATH.
  void SetUp() override {
    make_dirs({"work"});
    probe("bin/probe");
  }
  testsupport::run_options tarvek(const strings& arguments) const {
    return options(arguments, "work", at("bin"));
  }
  std::string keys(const std::string& schedule) const {
    write("keys.txt", schedule);
    return at("keys.txt");
  }
};

TEST_F(TarvekTest, RunsInEveryDirectoryBeforeItsSubdirectories) {
  make_dirs({"work/b", "work/a/a2", "work/a/a1", "work/.hidden/inside", "work/c"});
  const auto result = run("Tarvek", tarvek({"probe", "Arg"}));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(run_dirs(), (strings{"/work", "/work/a", "/work/a/a1", "/work/a/a2", "/work/b", "/work/c"}));
  EXPECT_EQ(result.output, banner +
                               "\r\n    Programma: C:\\bin\\PROBE\r\n"
                               "C:\\work \r\nC:\\work\\a \r\nC:\\work\\a\\a1 \r\nC:\\work\\a\\a2 \r\n"
                               "C:\\work\\b \r\nC:\\work\\c \r\n"
                               "         6 DIRETTORI USATI.\r\n");
}

// The directories being walked stay open in the runner: the commands it
// starts get none of them, nor any other descriptor beyond the standard three.
TEST_F(TarvekTest, CommandsInheritNoDescriptorOfTheWalk) {
  make_dirs({"work/a/a1/a11", "work/b"});
  write("work/a/a1/f.txt", "f");
  testsupport::run_options o = tarvek({"probe"});
  o.env["PROBE_DO"] =
      "for f in 3 4 5 6 7 8 9; do [ -e /proc/$$/fd/$f ] && echo \"open $f $(readlink /proc/$$/fd/$f)\"; done"
      " >> \"$PROBE_LOG\"";
  const auto result = run("Tarvek", o);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(run_dirs(), (strings{"/work", "/work/a", "/work/a/a1", "/work/a/a1/a11", "/work/b"}));
  std::ifstream log(at("probe.log"));
  for (std::string line; std::getline(log, line);) EXPECT_NE(line.rfind("open ", 0), 0u) << line;
}

// A name may hold ESC or the 8-bit CSI (U+009B): its lines show "?" there,
// on the plain stream as on the screen, and the command still runs in it.
TEST_F(TarvekTest, ControlCharactersInNamesShowAsQuestionMarks) {
  make_dirs({"work/a\x1b[2Jb", "work/c\302\2332Jd", "work/e\x7f"});
  probe("b\x1bin/probe");
  auto o = tarvek({"probe"});
  o.env["PATH"] = at("b\x1bin");
  const auto result = run("Tarvek", o);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(run_dirs(), (strings{"/work", "/work/a\x1b[2Jb", "/work/c\302\2332Jd", "/work/e\x7f"}));
  EXPECT_EQ(result.output, banner +
                               "\r\n    Programma: C:\\b?in\\PROBE\r\n"
                               "C:\\work \r\nC:\\work\\a?[2Jb \r\nC:\\work\\c?2Jd \r\nC:\\work\\e? \r\n"
                               "         4 DIRETTORI USATI.\r\n");
  const auto drives = run("Orvantel", o);
  EXPECT_EQ(drives.exit_code, 0) << drives.errors;
  EXPECT_NE(drives.output.find("\r\n  Programma: C:\\b?in\\PROBE\r\nC: "), std::string::npos)
      << drives.output;
}

TEST_F(TarvekTest, ExcludeLeavesTheStartDirectoryOutOfRunAndCount) {
  const struct {
    strings dirs;
    strings ran;
    std::string summary;
  } cases[] = {
      {{"work/a"}, {"/work/a"}, "         1 DIRETTORIO USATO.\r\n"},
      {{"work"}, {}, "         0 DIRETTORI USATI.\r\n"},
  };
  int number = 0;
  for (const auto& c : cases) {
    use_subtree("case" + std::to_string(++number));
    probe("bin/probe");
    make_dirs(c.dirs);
    const auto result = run("Tarvek", tarvek({"/x", "probe"}));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(run_dirs(), c.ran);
    EXPECT_NE(result.output.find(c.summary), std::string::npos) << result.output;
  }
}

TEST_F(TarvekTest, StartingInTheRootShowsOneBackslash) {
  make_dirs({"drive/sub"});
  probe("drive/sub/probe");
  auto o = options({"probe"}, "drive", at("drive/sub"));
  o.env["DOSHOST_DRIVES"] = "C=" + at("drive");
  const auto result = run("Tarvek", o);
  EXPECT_NE(result.output.find("\r\nC:\\ \r\nC:\\sub \r\n"), std::string::npos) << result.output;
  EXPECT_EQ(run_dirs(), (strings{"/drive", "/drive/sub"}));
}

// The prompt is blanked after the key, so the next directory takes its row.
TEST_F(TarvekTest, PauseWaitsForAKeyAfterEachDirectory) {
  make_dirs({"work/a", "work/b"});
  auto o = tarvek({"/PAUSE", "probe"});
  o.env["DOSHOST_KEYS"] = keys("100 Enter\n200 \"x\"\n300 F1\n");
  o.env["DOSHOST_SCREEN"] = at("screen.txt");
  const auto result = run("Tarvek", o);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(run_dirs(), (strings{"/work", "/work/a", "/work/b"}));
  EXPECT_NE(result.output.find("C:\\work\\a \r\n[premere un tasto]\r                  \rC:\\work\\b "),
            std::string::npos)
      << result.output;
  const auto screens = testsupport::read_snapshots(at("screen.txt"));
  ASSERT_FALSE(screens.empty());
  const auto& last = screens.back();
  ASSERT_GE(last.rows.size(), 7u);
  EXPECT_EQ(strings(last.rows.begin() + 2, last.rows.begin() + 7),
            (strings{"C:\\work", "C:\\work\\a", "C:\\work\\b", "         3 DIRETTORI USATI.", ""}));
}

TEST_F(TarvekTest, EscStopsTheWalk) {
  make_dirs({"work/a/a1", "work/b"});
  const struct {
    const char* what;
    strings arguments;
    std::string schedule;  // DOSHOST_KEYS, or empty
    std::string input;     // standard input
    strings ran;
    std::string summary;
  } cases[] = {
      {"at the prompt",
       {"/P", "probe"},
       "100 Enter\n200 Esc\n",
       "",
       {"/work", "/work/a"},
       "         2 DIRETTORI USATI"},
      {"waiting before the walk", {"probe"}, "", "\x1b", {}, "         0 DIRETTORI USATI"},
      {"waiting before the walk, with /X", {"/X", "probe"}, "", "\x1b", {}, "         0 DIRETTORI USATI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(at("probe.log").c_str());
    auto o = tarvek(c.arguments);
    if (!c.schedule.empty()) o.env["DOSHOST_KEYS"] = keys(c.schedule);
    o.stdin_data = c.input;
    const auto result = run("Tarvek", o);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(run_dirs(), c.ran);
    EXPECT_NE(result.output.find("     !INTERRUZIONE UTENTE!\r\n" + c.summary + ".\r\n"), std::string::npos)
        << result.output;
  }
}

TEST_F(TarvekTest, TheLastWaitingKeyDecides) {
  make_dirs({"work/a"});
  auto o = tarvek({"probe"});
  o.stdin_data = std::string("\x1bx", 2);
  const auto result = run("Tarvek", o);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(run_dirs(), (strings{"/work", "/work/a"}));
  EXPECT_EQ(result.output.find("INTERRUZIONE"), std::string::npos);
}

TEST_F(TarvekTest, SwitchesAreJudgedBeforeTheCommandWord) {
  const struct {
    strings arguments;
    int exit_code;
    std::string output;
  } cases[] = {
      {{}, 0, banner + help_body},
      {{"/P"}, 0, banner + "\r\n" + banner + help_body},
      {{"-p", "/x"}, 0, banner + "\r\n" + banner + help_body},
      {{"/P", "/Q", "probe"}, 2, banner + "\r\nTarvek: parametro errato in posizione 2\r\n"},
      {{"/Q"}, 2, banner + "\r\nTarvek: parametro errato in posizione 1\r\n"},
      {{"/"}, 2, banner + "\r\nTarvek: parametro errato in posizione 1\r\n"},
      {{"-", "probe"}, 2, banner + "\r\nTarvek: parametro errato in posizione 1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = run("Tarvek", tarvek(c.arguments));
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.output, c.output);
    EXPECT_TRUE(runs().empty());
  }
}

TEST_F(TarvekTest, SwitchesAfterTheCommandWordBelongToTheCommand) {
  make_dirs({"work"});
  probe("sys/command");
  auto o = tarvek({"dir", "/P"});
  o.env["COMSPEC"] = "C:\\sys\\command";
  const auto result = run("Tarvek", o);  // no keys: a pause would end it as Ctrl-Break
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const auto all = runs();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].args, (strings{"/C", "DIR", "/P"}));
  EXPECT_NE(result.output.find("\r\n      Comando: DIR\r\n"), std::string::npos);
}

// A command that ends without a line end still leaves each directory on a line of its own.
TEST_F(TarvekTest, LineEndOnlyWhenTheCursorStayedOnItsRow) {
  make_dirs({"work/a"});
  auto o = tarvek({"probe"});
  o.env["PROBE_SAY"] = "ok";
  const auto result = run("Tarvek", o);
  EXPECT_NE(result.output.find("C:\\work ok\r\nC:\\work\\a ok\r\n"), std::string::npos) << result.output;
  o.env["PROBE_SAY"] = "line\n";
  const auto second = run("Tarvek", o);
  EXPECT_NE(second.output.find("C:\\work line\nC:\\work\\a line\n         2"), std::string::npos)
      << second.output;
}

// What a command writes is its own data: a Latin-1 file comes out byte for
// byte, not as the code page 437 glyphs of its bytes, from every runner.
TEST_F(TarvekTest, CommandOutputReachesStandardOutputUnchanged) {
  const std::string data =
      "A\xe9"
      "B\xff\x01\n";
  write("work/d.bin", data);
  write("work/bin/show", "#!/bin/sh\nexec cat \"$@\"\n", 0755);
  const struct {
    std::string program;
    std::string drives;
    std::string lead_in;  // what the runner writes just before the command
  } cases[] = {
      {"Tarvek", "C=" + at("work"), "C:\\ "},
      {"Orvantel", "C=" + at("work"), "C: "},
      {"Brintova", "A=" + at("work"), "A: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto o = options({"show", "d.bin"}, "work", at("work/bin") + ":/usr/bin:/bin");
    o.env["DOSHOST_DRIVES"] = c.drives;
    const auto result = run(c.program, o);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_NE(result.output.find(c.lead_in + data), std::string::npos) << result.output;
  }
}

TEST_F(TarvekTest, ColoursOfARun) {
  make_dirs({"work"});
  auto o = tarvek({"nothing"});
  o.env["COMSPEC"] = "C:\\nothing";
  o.env["DOSHOST_SCREEN"] = at("screen.txt");
  const auto result = run("Tarvek", o);
  const auto screens = testsupport::read_snapshots(at("screen.txt"));
  ASSERT_FALSE(screens.empty()) << result.output;
  const auto& s = screens.back();
  ASSERT_GE(s.rows.size(), 4u);
  EXPECT_EQ(s.rows[2], "C:\\work ERRORE #2 -");
  EXPECT_EQ(s.rows[3], "         1 DIRETTORIO USATO.");
  EXPECT_EQ(s.attribute_at(1, 1), 0x0f);   // "*** Tarvek *** "
  EXPECT_EQ(s.attribute_at(16, 1), 0x0b);  // the credit
  EXPECT_EQ(s.attribute_at(1, 2), 0x0a);   // the echo line
  EXPECT_EQ(s.attribute_at(1, 3), 0x0f);   // the directory
  EXPECT_EQ(s.attribute_at(9, 3), 0x0c);   // the failure report
  EXPECT_EQ(s.attribute_at(1, 4), 0x0a);   // the count
  EXPECT_EQ(s.attribute_at(28, 4), 0x07);  // the final "."
}

TEST_F(TarvekTest, ColoursOfTheHelp) {
  const struct {
    strings arguments;
    int banner_attribute;
    int help_attribute;
    int help_row;
  } cases[] = {
      {{}, 0x07, 0x07, 1},
      {{"/P"}, 0x0f, 0x0b, 2},
  };
  int number = 0;
  for (const auto& c : cases) {
    auto o = tarvek(c.arguments);
    const std::string screen = at("screen" + std::to_string(++number) + ".txt");
    o.env["DOSHOST_SCREEN"] = screen;
    run("Tarvek", o);
    const auto screens = testsupport::read_snapshots(screen);
    ASSERT_FALSE(screens.empty());
    const auto& s = screens.back();
    EXPECT_EQ(s.attribute_at(1, 1), c.banner_attribute);
    EXPECT_EQ(s.attribute_at(1, c.help_row), c.help_attribute);
    EXPECT_EQ(s.attribute_at(1, c.help_row + 2), c.help_attribute);  // the syntax line
    EXPECT_EQ(s.attribute_at(1, c.help_row + 9), 0x07);              // the closing blank
  }
}

// Below a path too long to name, a directory is counted but not entered, and
// the walk goes on with its siblings.
TEST_F(TarvekTest, ATreeDeeperThanAPathCanName) {
  const std::string part(60, 'd');
  std::string deep = "work/" + part;
  for (int level = 2; level <= 6; ++level) deep += "/" + part;
  make_dirs({deep, "work/z"});
  const auto result = run("Tarvek", tarvek({"probe"}));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  // work, four levels that fit, the fifth counted only, then z.
  EXPECT_EQ(runs().size(), 6u) << result.output;
  EXPECT_EQ(run_dirs().back(), "/work/z");
  EXPECT_NE(result.output.find("         7 DIRETTORI USATI.\r\n"), std::string::npos) << result.output;
}

// Siblings that differ only in case: the command word, upper-cased and made
// a full path with the current directory, still names the program in the
// directory the walk started in.
TEST_F(TarvekTest, CaseOnlySiblingsKeepTheirOwnDirectory) {
  for (const std::string start : {"Work", "WORK"}) {
    SCOPED_TRACE(start);
    use_subtree("from" + start);
    probe("Work/prog");
    probe("WORK/prog");
    auto o = options({"prog"}, start, "/usr/bin:/bin");
    const auto result = run("Tarvek", o);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    const auto started = runs();
    ASSERT_EQ(started.size(), 1u) << result.output;
    EXPECT_EQ(started[0].program, at(start + "/prog")) << result.output;
    EXPECT_EQ(run_dirs(), strings{"/" + start}) << result.output;
  }
}

// Siblings that differ only in case, walked: the command runs in each one
// as listed, and each one's own subdirectories are walked below it.
TEST_F(TarvekTest, CaseOnlySiblingsAreEachWalkedThemselves) {
  make_dirs({"work/Docs", "work/docs", "work/WORK/b", "work/Work/a", "work/work/c"});
  write("work/docs/x", "x");
  const auto result = run("Tarvek", tarvek({"probe"}));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(run_dirs(), (strings{"/work", "/work/Docs", "/work/docs", "/work/WORK", "/work/WORK/b",
                                 "/work/Work", "/work/Work/a", "/work/work", "/work/work/c"}))
      << result.output;
  EXPECT_NE(result.output.find("C:\\work\\WORK\\b \r\nC:\\work\\Work \r\nC:\\work\\Work\\a \r\n"),
            std::string::npos)
      << result.output;
}

// A directory swapped for a link to another tree after the walk listed it
// (by the command that runs in its sibling) is not entered: the walk stays
// in its tree, and the directory is counted as one it could not enter.
TEST_F(TarvekTest, ADirectorySwappedForALinkDuringTheWalkIsNotEntered) {
  make_dirs({"work/A", "work/B/inner", "OUT/X"});
  auto o = tarvek({"probe"});
  o.env["PROBE_DO"] =
      "case \"$(pwd -P)\" in */work/A) /bin/rm -r ../B && /bin/ln -s '" + at("OUT") + "' ../B;; esac";
  const auto result = run("Tarvek", o);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(run_dirs(), (strings{"/work", "/work/A"})) << result.output;
  EXPECT_TRUE(std::filesystem::is_symlink(at("work/B")));
  EXPECT_NE(result.output.find("         3 DIRETTORI USATI.\r\n"), std::string::npos) << result.output;
}

// A directory whose path is only just short enough: its subdirectory runs
// while its own path fits in 255 characters, and is counted (not run) when
// it does not; nothing is missed without a word.
TEST_F(TarvekTest, SubdirectoriesOfDirectoriesNearThePathLimit) {
  for (std::size_t length = 251; length <= 255; ++length) {
    SCOPED_TRACE(length);
    use_subtree("len" + std::to_string(length));
    SetUp();
    // "C:\work\" and parts of at most 50 characters make a DOS path of length.
    std::string rest;
    std::size_t dirs = 1;
    while (8 + rest.size() < length) {
      const std::size_t left = length - 8 - rest.size() - (rest.empty() ? 0 : 1);
      if (!rest.empty()) rest += "/";
      rest += std::string(std::min<std::size_t>(left, 50), 'p');
      ++dirs;
    }
    ASSERT_EQ(8 + rest.size(), length);
    make_dirs({"work/" + rest + "/x"});
    const auto result = run("Tarvek", tarvek({"probe"}));
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    const bool x_fits = length + 2 <= 255;
    ASSERT_EQ(runs().size(), dirs + (x_fits ? 1 : 0)) << result.output;
    EXPECT_EQ(run_dirs().back(), "/work/" + rest + (x_fits ? "/x" : "")) << result.output;
    const std::string count = std::to_string(dirs + 1);
    EXPECT_NE(result.output.find(std::string(10 - count.size(), ' ') + count + " DIRETTORI USATI.\r\n"),
              std::string::npos)
        << result.output;
  }
}

// A directory the user may not enter is counted, the command does not run
// there, and nothing below it is walked: the current directory stays where
// it was, so the command never runs in the directory before it instead.
TEST_F(TarvekTest, ADirectoryThatCannotBeEnteredIsCountedNotRun) {
  struct test_case {
    const char* what;
    strings arguments;
    strings ran_in;
    const char* count_line;
  };
  const std::vector<test_case> cases = {
      {"every directory", {"probe"}, {"/work", "/work/open"}, "         3 DIRETTORI USATI.\r\n"},
      {"without the start directory", {"/X", "probe"}, {"/work/open"}, "         2 DIRETTORI USATI.\r\n"},
  };
  int number = 0;
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.what);
    use_subtree("case" + std::to_string(++number));
    SetUp();
    make_dirs({"work/closed/inner", "work/open"});
    write("work/keep.tmp", "keep");
    testsupport::give_to_unprivileged(dir_.path());
    ::chmod(at("work/closed").c_str(), 0);
    auto o = tarvek(c.arguments);
    o.unprivileged = true;
    o.env["PROBE_DO"] = "/bin/rm -f *.tmp";
    const auto result = run("Tarvek", o);
    ::chmod(at("work/closed").c_str(), 0755);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(run_dirs(), c.ran_in) << result.output;
    EXPECT_NE(result.output.find(c.count_line), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("C:\\work\\open "), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("closed"), std::string::npos) << result.output;
    // Under /X the start directory is left alone, whatever the walk meets.
    EXPECT_EQ(std::filesystem::exists(at("work/keep.tmp")), c.arguments[0] == "/X") << result.output;
  }
}

}  // namespace
