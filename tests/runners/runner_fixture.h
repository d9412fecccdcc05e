// Runs the runners over real temp trees with a probe program that records
// where it ran and what it was given.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace runnertest {

// One start of the probe: the file started, its directory, its arguments.
struct probe_run {
  std::string program;
  std::string cwd;
  std::vector<std::string> args;
};

// Appends its own path, the working directory and each argument to $PROBE_LOG;
// writes $PROBE_SAY (without a line end) and runs $PROBE_DO when set.
// Tarvek's help after its banner line: the line end, then the lines up to
// the closing blank.
inline const std::string tarvek_usage =
    "\r\n"
    "Sintassi: Tarvek [Parametri] <ComandoDaEseguire..>\r\n"
    "\r\n"
    " Cosa fa: esegue il comando passato come parametro su\r\n"
    "          ogni SOTTO-DIRETTORIO del disco attuale.\r\n"
    " I [Parametri] (opzionali) per Tarvek sono:\r\n"
    "      /P - dopo ogni direttorio si aspetta la pressione di un tasto;\r\n"
    "      /X - esclude il direttorio attuale dall'elenco di direttori;\r\n";

inline constexpr const char* probe_script =
    "#!/bin/sh\n"
    "{ printf 'run %s\\n' \"$0\"; printf 'cwd %s\\n' \"$(pwd -P)\";"
    " for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; } >> \"$PROBE_LOG\"\n"
    "[ -n \"$PROBE_SAY\" ] && printf '%s' \"$PROBE_SAY\"\n"
    "[ -n \"$PROBE_DO\" ] && eval \"$PROBE_DO\"\n"
    "exit 0\n";

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() {
    char resolved[PATH_MAX];
    root_ = ::realpath(dir_.path().c_str(), resolved) != nullptr ? resolved : dir_.path();
  }

  // Makes a fresh subtree of the temp directory the root of later runs (one per case of a table).
  void use_subtree(const std::string& name) {
    if (base_.empty()) base_ = root_;
    root_ = base_ + "/" + name;
    std::filesystem::create_directories(root_);
  }

  // A path below the root.
  std::string at(const std::string& relative) const { return root_ + "/" + relative; }

  // Writes a file below the root (directories made).
  void write(const std::string& relative, const std::string& content, mode_t mode = 0644) const {
    std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
    testsupport::write_file(at(relative), content);
    ::chmod(at(relative).c_str(), mode);
  }
  // Writes a probe program at relative, with mode.
  void probe(const std::string& relative, mode_t mode = 0755) const { write(relative, probe_script, mode); }
  void make_dirs(const std::vector<std::string>& relatives) const {
    for (const auto& r : relatives) std::filesystem::create_directories(at(r));
  }

  // Options of a run: drive C over the temp root unless drives is given, the
  // virtual clock, the probe's log, PATH as given (host form).
  testsupport::run_options options(const std::vector<std::string>& arguments, const std::string& cwd,
                                   const std::string& path_env) const {
    testsupport::run_options o = testsupport::drive_run_options("C=" + root_, at(cwd), arguments);
    o.env["PROBE_LOG"] = at("probe.log");
    o.env["PATH"] = path_env;
    o.timeout_seconds = 30;
    return o;
  }

  testsupport::run_result run(const std::string& program, const testsupport::run_options& o) const {
    return testsupport::run_program(testsupport::program_path(program), o);
  }

  // Every start the probe recorded, in order.
  std::vector<probe_run> runs() const {
    std::vector<probe_run> out;
    std::ifstream in(at("probe.log"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("run ", 0) == 0) {
        out.push_back({line.substr(4), "", {}});
      } else if (!out.empty() && line.rfind("cwd ", 0) == 0) {
        out.back().cwd = line.substr(4);
      } else if (!out.empty() && line.rfind("arg ", 0) == 0) {
        out.back().args.push_back(line.substr(4));
      }
    }
    return out;
  }

  // The working directories of the recorded starts, relative to the root.
  std::vector<std::string> run_dirs() const {
    std::vector<std::string> out;
    for (const auto& r : runs()) {
      out.push_back(r.cwd.rfind(root_, 0) == 0 ? r.cwd.substr(root_.size()) : r.cwd);
    }
    return out;
  }

  testsupport::temp_dir dir_;
  std::string root_;  // the temp directory with its links resolved, as the probe sees it
  std::string base_;
};

}  // namespace runnertest
