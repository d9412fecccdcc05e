// The shared program cases against the Windows programs under Wine: every
// case that holds on Windows, compared with its table entry (exit code, last
// screen) and with the host run of the same case: vesk's extraction files
// byte for byte, and the standard output, after the code page, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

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
// output is the same, byte for byte after the code page, and so is every
// change of the speaker that DOSHOST_SPEAKER logs.
TEST(WineRuns, SeededHelpTypesAndSoundsAsOnTheHost) {
  ASSERT_TRUE(winecases::wine_available()) << "wine is not installed; scripts/setup.sh installs wine64";
  program_case c;
  c.id = "SEEDED";
  c.program = "vesk";
  c.arguments = {"/?"};
  c.keys = "0 \"x\"\n10000 Enter\n20000 Enter\n";
  const std::string speaker = std::string(WINE_DRIVE) + "/OUT/SEEDED.SPK";
  std::remove(speaker.c_str());
  const programcases::case_result w =
      winecases::run_under_wine(c, {{{"DOSHOST_SEED", "4242"}, {"DOSHOST_SPEAKER", "C:\\OUT\\SEEDED.SPK"}}});
  testsupport::temp_dir drive;
  programcases::build_case(drive.path(), c, false);
  testsupport::run_options options =
      testsupport::drive_run_options("C=" + drive.path(), drive.path() + "/SEEDED", c.arguments);
  options.env["DOSHOST_SEED"] = "4242";
  options.env["DOSHOST_KEYS"] = drive.path() + "/keys";
  options.env["DOSHOST_SPEAKER"] = drive.path() + "/speaker";
  testsupport::write_file(drive.path() + "/keys", c.keys);
  const testsupport::run_result h = testsupport::run_program(testsupport::program_path("vesk"), options);
  EXPECT_EQ(w.exit_code, h.exit_code);
  ASSERT_GT(h.output.size(), 1000U);
  EXPECT_EQ(w.output, h.output);
  const std::string host_log = testsupport::read_file(drive.path() + "/speaker");
  ASSERT_GT(host_log.size(), 100U);
  EXPECT_EQ(testsupport::read_file(speaker), host_log);
}

INSTANTIATE_TEST_SUITE_P(Table, WineCases, ::testing::ValuesIn(programcases::all_cases()),
                         [](const ::testing::TestParamInfo<program_case>& param) { return param.param.id; });

}  // namespace

namespace {

// The rows of the last screen of a case run under Wine.
std::vector<std::string> wine_rows(const program_case& c, int& exit_code) {
  const programcases::case_result w = winecases::run_under_wine(c);
  EXPECT_EQ(w.problem, "") << c.id;
  exit_code = w.exit_code;
  if (w.screens.empty()) return {"(no screen)"};
  return programcases::used_rows(w.screens.back());
}

}  // namespace

// Names reach the programs in the console's OEM code page (437 here): a
// long name that it holds comes whole, one with a character it lacks as its
// 8.3 short name, which opens the same file.
TEST(WineRuns, NamesComeInTheOemCodePageOrShort) {
  ASSERT_TRUE(winecases::wine_available()) << "wine is not installed; scripts/setup.sh installs wine64";
  program_case c;
  c.id = "W01";
  c.program = "Kelvaro";
  c.files = {{"perch\xC3\xA9.txt", "abc", ""}, {"\xE2\x82\xACuro lungo.txt", "12", ""}};
  c.arguments = {"/V", "/Q"};
  int code = -1;
  const std::vector<std::string> rows = wine_rows(c, code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(rows.size(), 4U) << testing::PrintToString(rows);
  EXPECT_EQ(rows[1], "  perch\xC3\xA9.txt                 3");
  EXPECT_EQ(rows[2].substr(0, 7), "  _URO~") << rows[2];
  EXPECT_NE(rows[2].find(".TXT "), std::string::npos) << rows[2];
  EXPECT_EQ(rows[2].back(), '2') << rows[2];
}

// How the runners start what is no program of Windows, and what vesk never
// reads: a batch file goes through COMSPEC (here the system's cmd.exe), a
// file named .EXE that is no program fails with 11, a device name fails to
// open as a file that is not there.
TEST(WineRuns, OnlyProgramsStartAndNoDeviceIsRead) {
  ASSERT_TRUE(winecases::wine_available()) << "wine is not installed; scripts/setup.sh installs wine64";
  struct run {
    program_case c;
    std::vector<std::string> rows;
  };
  std::vector<std::string> vesk_rows;
  for (const char* device : {"AUX", "CON", "NUL", "PRN"}) {
    vesk_rows.push_back("");
    vesk_rows.push_back("- " + std::string(device) +
                        ".TXT     - ERRORE Aprendo il File. - Stringa NON Trovata.");
  }
  for (const char* row : {"", "- VERO.TXT"}) vesk_rows.push_back(row);
  vesk_rows.push_back(programcases::arrow(1));
  std::vector<programcases::fixture_file> devices;
  for (const char* device : {"AUX", "CON", "NUL", "PRN", "VERO"}) {
    devices.push_back(
        {std::string(device) + ".TXT", std::string("xAB ") + (device[0] == 'V' ? "vero" : "no"), ""});
  }
  const std::vector<run> runs = {
      {{"W02", "Orvantel", {{"SALUTO.BAT", "@ECHO ciao %1\r\n", ""}}, "", {"C:\\W02\\SALUTO.BAT", "Anna"}},
       {programcases::orvantel_banner, "  Programma: C:\\W02\\SALUTO.BAT", "C: ciao Anna", "Z: ciao Anna"}},
      {{"W03", "Tarvek", {{"FINTO.EXE", "ciao\r\n", ""}}, "", {"FINTO"}},
       {programcases::tarvek_banner, "    Programma: C:\\W03\\FINTO.EXE", "C:\\W03 ERRORE #11 -",
        "         1 DIRETTORIO USATO."}},
      {{"W04", "vesk", devices, "", {"AB", "*.TXT", "-", "-"}}, programcases::vesk_screen(vesk_rows)},
  };
  for (const run& r : runs) {
    int code = -1;
    std::vector<std::string> rows = wine_rows(r.c, code);
    EXPECT_EQ(code, 0) << r.c.id;
    // vesk's screen scrolled: its last rows are compared.
    if (rows.size() > r.rows.size())
      rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(r.rows.size()));
    std::vector<std::string> expected = r.rows;
    if (expected.size() > rows.size())
      expected.erase(expected.begin(), expected.end() - static_cast<std::ptrdiff_t>(rows.size()));
    EXPECT_EQ(rows, expected) << r.c.id;
  }
}

// A division by zero and a stack that runs out end the program with their
// report on the console and their number.
TEST(WineRuns, FaultsEndWithTheirCodeAndReport) {
  ASSERT_TRUE(winecases::wine_available()) << "wine is not installed; scripts/setup.sh installs wine64";
  const std::pair<const char*, int> faults[] = {{"DIVIDE", 200}, {"OVERFLOW", 202}};
  for (const auto& [command, number] : faults) {
    program_case c;
    c.id = std::string("F") + command[0];
    c.program = "Seamprob";
    c.arguments = {command};
    int code = -1;
    const std::vector<std::string> rows = wine_rows(c, code);
    EXPECT_EQ(code, number) << command;
    const std::string report = std::string("Errore di esecuzione ") + std::to_string(number) + ": " +
                               (number == 200 ? "divisione per zero." : "stack esaurito.");
    EXPECT_EQ(rows, (std::vector<std::string>{"", report})) << command;
  }
}

// On a real console the screen is the console: the text through
// WriteConsoleW in the programs' colours (a NUL as a blank cell), a started
// program's output written by the program itself, the snapshot read back
// from the console's cells.
TEST(WineRuns, OnAConsoleTheScreenIsTheConsole) {
  ASSERT_TRUE(winecases::wine_available()) << "wine is not installed; scripts/setup.sh installs wine64";
  for (const program_case& c : programcases::all_cases()) {
    if (c.id != "T01" && c.id != "V01") continue;
    const programcases::case_result w = winecases::run_under_wine(c, {{{"TERM", "xterm"}}, true});
    EXPECT_EQ(w.exit_code, 0) << c.id;
    // Wine's console drew it on the terminal, with escape sequences: no plain stream.
    EXPECT_NE(w.output.find("\x1B["), std::string::npos) << c.id;
    ASSERT_FALSE(w.screens.empty()) << c.id;
    EXPECT_EQ(programcases::used_rows(w.screens.back()), c.screen) << c.id;
    EXPECT_EQ(w.extraction_files.size(), c.id == "V01" ? 9U : 0U) << c.id;
    // The colours of the host's virtual screen, cell by cell, as far as the console is wide.
    testsupport::temp_dir drive;
    programcases::build_case(drive.path(), c, false);
    const programcases::case_result h = programcases::run_on_host(drive.path(), c);
    ASSERT_FALSE(h.screens.empty()) << c.id;
    for (std::size_t row = 0; row < c.screen.size(); ++row) {
      const std::string& console = w.screens.back().attributes.at(row);
      const std::string& host = h.screens.back().attributes.at(row);
      const std::size_t width = std::min(console.size(), host.size());
      EXPECT_EQ(console.substr(0, width), host.substr(0, width)) << c.id << " row " << row + 1;
    }
  }
}

// A run whose standard output is a file in the directory it searches never
// reads that file: vesk passes over its own output.
TEST(WineRuns, VeskPassesOverItsOwnOutput) {
  ASSERT_TRUE(winecases::wine_available()) << "wine is not installed; scripts/setup.sh installs wine64";
  const program_case c = {"W05", "vesk", {{"A.TXT", "xTXTy", ""}}, "", {"TXT", "*.TXT", "-", "-"}};
  const programcases::case_result w = winecases::run_under_wine(c, {{}, false, "LOG.TXT"});
  EXPECT_EQ(w.exit_code, 0);
  ASSERT_FALSE(w.screens.empty());
  const std::vector<std::string> rows = programcases::used_rows(w.screens.back());
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "- LOG.TXT"), 0) << testing::PrintToString(rows);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "- A.TXT"), 1) << testing::PrintToString(rows);
  ASSERT_EQ(w.extraction_files.size(), 1U);
  EXPECT_EQ(w.extraction_files.begin()->second, "TXTy");
  EXPECT_NE(testsupport::read_file(std::string(WINE_DRIVE) + "/W05/LOG.TXT").find("- A.TXT"),
            std::string::npos);
}

namespace {

const char* const no_wine = "wine is not installed; scripts/setup.sh installs wine64";

// What Wine's console drew, without its escape sequences: the text as typed.
std::string plain_text(const std::string& drawn) {
  std::string out;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] != '\x1B') {
      out += drawn[i];
      continue;
    }
    if (i + 1 < drawn.size() && drawn[i + 1] == '[') {
      i += 2;
      while (i < drawn.size() && (drawn[i] < '@' || drawn[i] > '~')) ++i;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

// vesk's four prompts answered by keys typed on the console: the answer as
// typed, a Backspace taking back its last letter, "_" for a blank, Enter
// for the question's default, a letter for the other answer.
TEST(WinePty, VeskPromptsTakeTheTypedAnswers) {
  ASSERT_TRUE(winecases::wine_available()) << no_wine;
  const program_case c = {"C01", "vesk", {{"A.TXT", "xx ab dy", ""}, {"B.TXT", "ab d", ""}}, "", {}};
  const winecases::pty_run run = winecases::run_on_wine_pty(c,
                                                            {{"= ",
                                                              "ab_c\x7F"
                                                              "d\r"},
                                                             {"= ", "a*.txt\r"},
                                                             {"> ", "\r"},
                                                             {"> ", "n"}},
                                                            true);
  EXPECT_EQ(run.exit_code, 0);
  const std::string text = plain_text(run.output);
  EXPECT_NE(text.find("Forzo a Maiuscolo la Stringa (s/N)? > N"), std::string::npos) << text;
  EXPECT_NE(text.find("Ricerco in SottoDirectory (S/n)? > N"), std::string::npos) << text;
  EXPECT_NE(text.find("- A.TXT"), std::string::npos) << text;
  EXPECT_EQ(text.find("B.TXT"), std::string::npos) << text;
  // The search string was "ab d": its one occurrence cut off the rest.
  EXPECT_EQ(testsupport::read_file(std::string(WINE_DRIVE) + "/C01/ESTIRPAT.001"), "ab dy");
}

// The help paged on the console: each pause takes one key, an extended key
// (an arrow, F1) whole, so that the second pause still waits for its own.
TEST(WinePty, HelpPausesTakeOneKeyEach) {
  ASSERT_TRUE(winecases::wine_available()) << no_wine;
  const struct {
    const char* first;
    const char* second;
  } pagings[] = {{"\x1BOP", "\x1B"}, {"\x1B[A", " "}, {" ", "\x1B[B"}};
  for (const auto& paging : pagings) {
    const program_case c = {"C02", "vesk", {}, "", {"/?"}};
    const winecases::pty_run run =
        winecases::run_on_wine_pty(c, {{"Continuare]", paging.first}, {"Terminare]", paging.second}}, true);
    EXPECT_EQ(run.ended_before_step, -1) << testing::PrintToString(paging.first);
    EXPECT_EQ(run.exit_code, 2) << testing::PrintToString(paging.first);
  }
}

// Ctrl-C at a prompt: "^C", and the end with 255.
TEST(WinePty, CtrlCAtAPromptEndsWith255) {
  ASSERT_TRUE(winecases::wine_available()) << no_wine;
  const program_case c = {"C03", "vesk", {}, "", {}};
  const winecases::pty_run run = winecases::run_on_wine_pty(c, {{"= ", "\x03"}}, true);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_NE(plain_text(run.output).find("= ^C"), std::string::npos) << plain_text(run.output);
}

namespace {

// Tarvek running the waiting helper in C:\C04 and C:\C04\SOTTO, with the
// helper's arguments, Ctrl-C typed at each "attesa".
winecases::pty_run tarvek_with_ctrl_c(const std::vector<std::string>& helper_arguments, int presses) {
  program_case c = {"C04",
                    "Tarvek",
                    {{"ATTESA.EXE", "", winecases::attesa_helper}, {"SOTTO/", "", ""}},
                    "",
                    {"C:\\C04\\ATTESA.EXE"}};
  for (const std::string& a : helper_arguments) c.arguments.push_back(a);
  const std::vector<winecases::pty_step> steps(static_cast<std::size_t>(presses), {"attesa", "\x03"});
  return winecases::run_on_wine_pty(c, steps, false);
}

}  // namespace

// Ctrl-C while Tarvek's command runs reaches the command first: a command
// that takes it and goes on leaves Tarvek going to its summary.
TEST(WinePty, CtrlCTakenByTheCommandLeavesTheRunnerGoing) {
  ASSERT_TRUE(winecases::wine_available()) << no_wine;
  const winecases::pty_run run = tarvek_with_ctrl_c({"prendi"}, 2);
  const std::string text = plain_text(run.output);
  EXPECT_EQ(run.ended_before_step, -1) << text;
  EXPECT_EQ(run.exit_code, 0) << text;
  EXPECT_NE(text.find("preso"), std::string::npos) << text;
  EXPECT_NE(text.find("C:\\C04\\SOTTO"), std::string::npos) << text;
  EXPECT_NE(text.find("2 DIRETTORI USATI."), std::string::npos) << text;
}

// A command that Ctrl-C ends ends Tarvek after it, with "^C" and 255,
// before the next directory.
TEST(WinePty, CtrlCThatEndsTheCommandEndsTheRunner) {
  ASSERT_TRUE(winecases::wine_available()) << no_wine;
  // Windows ends a console program on Ctrl-C with STATUS_CONTROL_C_EXIT,
  // whose low byte wine gives as its own exit code; Wine 8.0 ends it with
  // 0, a normal end, which no runner can tell apart.
  const program_case helper = {"C05", "ATTESA.EXE", {{"ATTESA.EXE", "", winecases::attesa_helper}}, "", {}};
  const winecases::pty_run alone = winecases::run_on_wine_pty(helper, {{"attesa", "\x03"}}, false);
  if (alone.exit_code != 0x3A) {
    GTEST_SKIP() << "Wine ends a program on Ctrl-C with exit code " << alone.exit_code
                 << ", not STATUS_CONTROL_C_EXIT (Wine 8.0's default handler ends it with 0)";
  }
  const winecases::pty_run run = tarvek_with_ctrl_c({}, 1);
  const std::string text = plain_text(run.output);
  EXPECT_EQ(run.ended_before_step, -1) << text;
  EXPECT_EQ(run.exit_code, 255) << text;
  EXPECT_NE(text.find("^C"), std::string::npos) << text;
  EXPECT_EQ(text.find("SOTTO"), std::string::npos) << text;
}
