// Runs the real Kelvaro headless in a directory of a temp drive and splits
// what it printed into its lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/kelvaro.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace kelvarotest {

struct kelvaro_output {
  int exit_code = -1;
  std::vector<std::string> lines;  // without their CR LF
  std::string raw;
  std::string errors;
};

// Lines ended by CR LF; a CR or LF anywhere else is a fault of its own.
inline std::vector<std::string> split_lines(const std::string& raw) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < raw.size()) {
    const std::size_t end = raw.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "output does not end with CR LF: [" << raw.substr(start) << "]";
      lines.push_back(raw.substr(start));
      break;
    }
    lines.push_back(raw.substr(start, end - start));
    start = end + 2;
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line end in [" << line << "]";
  }
  return lines;
}

// Drive C is the temp dir's root; Kelvaro starts in relative_cwd below it ("" for the root).
inline kelvaro_output run_kelvaro(const testsupport::temp_dir& drive, const std::string& relative_cwd,
                                  const std::vector<std::string>& arguments) {
  const testsupport::run_options options = testsupport::drive_run_options(
      "C=" + drive.path(), relative_cwd.empty() ? drive.path() : drive / relative_cwd, arguments);
  const testsupport::run_result result =
      testsupport::run_program(testsupport::program_path("Kelvaro"), options);
  kelvaro_output out;
  out.exit_code = result.exit_code;
  out.raw = result.output;
  out.errors = result.errors;
  out.lines = split_lines(result.output);
  return out;
}

// The total line without /D.
inline std::string total_line(const std::string& count, const std::string& bytes) {
  return "Totale: " + count + " file,  " + bytes + " byte";
}

}  // namespace kelvarotest
