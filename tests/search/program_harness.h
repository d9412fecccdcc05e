// Runs the vesk binary headless in a temp directory mapped as drive C.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace vesktest {

struct program_run {
  program_run(std::vector<std::string> arguments_ = {}, std::string keys_ = "", std::string cwd_ = "")
      : arguments(std::move(arguments_)), keys(std::move(keys_)), cwd(std::move(cwd_)) {}

  std::vector<std::string> arguments;
  std::string keys;           // standard input
  std::string cwd;            // relative to the temp directory
  std::string key_schedule;   // DOSHOST_KEYS contents, when not empty
  std::string seed = "7";     // DOSHOST_SEED
  long file_size_limit = -1;  // RLIMIT_FSIZE
  std::string extra_drives;   // appended to the drive map, e.g. ";A=/missing"
  bool unprivileged = false;  // as nobody when the tests run as root (see run_options)
};

struct program_result {
  int exit_code = -1;
  std::string output;
  std::string errors;
};

inline program_result run_vesk(const testsupport::temp_dir& dir, const program_run& run,
                               const std::string& log_dir = "") {
  testsupport::run_options options = testsupport::drive_run_options(
      "C=" + dir.path() + run.extra_drives, run.cwd.empty() ? dir.path() : dir / run.cwd, run.arguments);
  options.stdin_data = run.keys;
  options.env["DOSHOST_SEED"] = run.seed;
  options.file_size_limit = run.file_size_limit;
  options.unprivileged = run.unprivileged;
  if (!log_dir.empty()) {
    options.env["DOSHOST_SPEAKER"] = log_dir + "/speaker";
    options.env["DOSHOST_SCREEN"] = log_dir + "/screen";
    if (!run.key_schedule.empty()) {
      testsupport::write_file(log_dir + "/keys", run.key_schedule);
      options.env["DOSHOST_KEYS"] = log_dir + "/keys";
    }
  }
  const testsupport::run_result result = testsupport::run_program(testsupport::program_path("vesk"), options);
  return {result.exit_code, result.output, result.errors};
}

// The start-up screen as the stream shows it.
inline std::string start_screen() {
  std::string rule;
  for (int i = 0; i < 39; ++i) rule += "\u2500";
  return "\r\n\u250c" + rule + "\u2510\r\n" +
         "\u2502  V.E.S.K.: CERCA STRINGA NEI FILE E   \u2502\r\n"
         "\u2502            TAGLIA FINO ALLA SEGUENTE  \u2502\r\n"
         "\u2502              Versione 8.0             \u2502\r\n"
         "\u2502  Taglia-testi per archivi, uso libero \u2502\r\n"
         "\u2514" +
         rule +
         "\u2518\r\n\r\n    DimBufLet=33000; DimBufScr=22000\r\n        (usa \"vesk /?\" per aiuto)\r\n\r\n";
}

}  // namespace vesktest
