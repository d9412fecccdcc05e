// The command line of Kelvaro: help, wrong switches, flags and ignored words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cases/kelvaro_screens.h"
#include "tests/stats/kelvaro_run.h"

namespace {

using kelvarotest::kelvaro_output;
using kelvarotest::run_kelvaro;

const std::vector<std::string>& help_lines = programcases::kelvaro_help;

// A directory with one file, so a run that scans shows it on the total line.
class KelvaroParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_.write("work/conto.txt", "12345");
    drive_.make_dir("work/sotto");
  }
  kelvaro_output run(const std::vector<std::string>& arguments) const {
    return run_kelvaro(drive_, "work", arguments);
  }

  testsupport::temp_dir drive_;
};

TEST_F(KelvaroParameters, HelpEndsTheRunWithZero) {
  const std::vector<std::vector<std::string>> calls = {
      {"?"}, {"?x"}, {"/?"}, {"-?"}, {"/Q", "/?"}, {"/V", "?"}, {"abc", "-?", "/Z"}, {"/?", "/"},
  };
  for (const auto& arguments : calls) {
    const kelvaro_output out = run(arguments);
    EXPECT_EQ(out.exit_code, 0) << ::testing::PrintToString(arguments);
    EXPECT_EQ(out.lines, help_lines) << ::testing::PrintToString(arguments);
  }
}

TEST_F(KelvaroParameters, WrongSwitchNamesItsPositionAndEndsWithTwo) {
  struct error_case {
    std::vector<std::string> arguments;
    int position;
  };
  const error_case cases[] = {
      {{"/"}, 1},        {{"-"}, 1},         {{"/V", "/Z"}, 2},       {{"/Z", "/?"}, 1},
      {{"-x"}, 1},       {{"/1"}, 1},        {{"abc", "V", "-/"}, 3}, {{"/D", "/Q", "/V", "/"}, 4},
      {{"/Q", "/E"}, 2}, {{"/\xC3\xA8"}, 1},
  };
  for (const error_case& c : cases) {
    const kelvaro_output out = run(c.arguments);
    EXPECT_EQ(out.exit_code, 2) << ::testing::PrintToString(c.arguments);
    const std::vector<std::string> expected = {
        "", "Kelvaro: parametro errato in posizione " + std::to_string(c.position)};
    EXPECT_EQ(out.lines, expected) << ::testing::PrintToString(c.arguments);
  }
}

TEST_F(KelvaroParameters, SwitchesAreJudgedByTheirSecondCharacterOnly) {
  const std::string total = kelvarotest::total_line("    1", "          5");
  const std::string list_line = "  conto.txt                  5";
  struct flag_case {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  };
  const flag_case cases[] = {
      {{}, {"", kelvaro::banner_text, total}},
      // Words that are no switch are ignored.
      {{"V", "abc", "conto.txt", "x?"}, {"", kelvaro::banner_text, total}},
      {{"/v"}, {"", kelvaro::banner_text, list_line, total}},
      {{"-V"}, {"", kelvaro::banner_text, list_line, total}},
      {{"/Verbose"}, {"", kelvaro::banner_text, list_line, total}},
      {{"/VQ"}, {"", kelvaro::banner_text, list_line, total}},
      {{"/q"}, {"", total}},
      {{"-Q", "/Q", "/q"}, {"", total}},
      {{"/Q", "/V"}, {"", list_line, total}},
  };
  for (const flag_case& c : cases) {
    const kelvaro_output out = run(c.arguments);
    EXPECT_EQ(out.exit_code, 0) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(out.lines, c.lines) << ::testing::PrintToString(c.arguments);
  }
}

TEST_F(KelvaroParameters, QuotedArgumentIsAWordNotASwitch) {
  // The host wraps an argument holding a blank in quotes, so it starts with a quote.
  const kelvaro_output out = run({"/V Q"});
  EXPECT_EQ(out.exit_code, 0);
  const std::vector<std::string> expected = {"", kelvaro::banner_text,
                                             kelvarotest::total_line("    1", "          5")};
  EXPECT_EQ(out.lines, expected);
}

// The host's habits: a lone --help or -h is the help with the lines on Linux
// after it, --version the banner line alone; with other parameters they are
// switches as before.
TEST_F(KelvaroParameters, HelpAndVersionAsHostToolsHaveThem) {
  std::vector<std::string> host_help = help_lines;
  host_help.insert(
      host_help.end(),
      {" Su Linux:", "   ? va tra apici ('?' o /?), o la shell lo può cambiare in un nome di file;",
       "   le opzioni contano per la seconda lettera, in ogni posizione: -v, /Verbose."});
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::vector<std::string> lines;
  } cases[] = {
      {{"--help"}, 0, host_help},
      {{"-h"}, 0, host_help},
      {{"--version"}, 0, {kelvaro::banner_text}},
      // "/?" stays the help as DOS has it.
      {{"/?"}, 0, help_lines},
      {{"/Q", "--help"}, 2, {"", "Kelvaro: parametro errato in posizione 2"}},
      {{"-h", "/V"}, 2, {"", "Kelvaro: parametro errato in posizione 1"}},
      {{"--HELP"}, 2, {"", "Kelvaro: parametro errato in posizione 1"}},
  };
  for (const auto& c : cases) {
    const kelvaro_output out = run(c.arguments);
    EXPECT_EQ(out.exit_code, c.exit_code) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(out.lines, c.lines) << ::testing::PrintToString(c.arguments);
  }
}

// What an unquoted * gives: tens of thousands of parameters, each read once.
// (The bound only catches a hang; bench/parameters.sh has the figure.)
TEST_F(KelvaroParameters, ManyParametersAreReadInLinearTime) {
  std::vector<std::string> arguments = {"/Q"};
  arguments.resize(50001, "conto.txt");
  testsupport::run_options options =
      testsupport::drive_run_options("C=" + drive_.path(), drive_ / "work", arguments);
  options.timeout_seconds = 30;
  const testsupport::run_result result =
      testsupport::run_program(testsupport::program_path("Kelvaro"), options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.output, "\r\n" + kelvarotest::total_line("    1", "          5") + "\r\n");
}

}  // namespace
