// Runs a program of the suite as an outside test does: in a new session (so
// it is headless), with a chosen environment, standard input and directory.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct run_options {
  std::vector<std::string> arguments;      // after the program name
  std::map<std::string, std::string> env;  // added to a clean environment
  std::vector<std::string> unset;          // removed from it
  std::optional<std::string> stdin_data;   // unset: /dev/null
  std::string cwd;                         // empty: the test's own
  int timeout_seconds = 60;                // killed after it (exit_code -1)
  long file_size_limit = -1;               // RLIMIT_FSIZE in bytes, -1 none
  long address_space_limit = -1;           // RLIMIT_AS in bytes, -1 none
  bool close_stdin = false;                // start with descriptor 0 closed
  std::vector<int> ignored_signals;        // started with these ignored, as nohup starts a program
  // When not 0: standard output is a pipe that nobody reads; once the program
  // has filled it and waits, this signal is sent to it (to its process group
  // with signal_group, as a terminal sends Ctrl-C). run_result::output stays empty.
  int signal_when_output_full = 0;
  bool signal_group = false;
  bool read_after_signal = false;  // the pipe is read from the signal on, into run_result::output
  // Permission tests: the program never runs as root, where permission bits
  // stop nothing. Run by root, it is dropped to nobody (a copy of the suite's
  // programs where nobody can reach them); run by anyone else, it already runs
  // unprivileged, as the test's own user. See give_to_unprivileged.
  bool unprivileged = false;
  // A change made while the program runs, at a known point of its run: the
  // output is read until it holds pause_at, then at_pause runs while the
  // program waits (standard output is a pipe of one page, so output that
  // follows fills it).
  std::string pause_at;
  std::function<void()> at_pause;
};

struct run_result {
  int exit_code = -1;  // the exit status, 128+N for a signal, -1 on timeout
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Full path of a program built into the suite's bin directory, or of a test
// helper (dosprobe), which is built apart from the programs.
std::string program_path(const std::string& name);

// Options of a run with drives as its drive map (DOSHOST_DRIVES), the virtual
// clock, started in the host directory cwd with arguments.
run_options drive_run_options(const std::string& drives, const std::string& cwd,
                              const std::vector<std::string>& arguments);

// The clean environment holds PATH, HOME, LANG and TERM of the test's own
// environment, no DOSHOST_*, COMSPEC or NO_COLOR, then options.env.
run_result run_program(const std::string& path, const run_options& options);

// An argument or environment list for exec: a pointer to each of strings
// (which must outlive it), then a null.
std::vector<char*> exec_list(std::vector<std::string>& strings);

// Makes a fixture tree the unprivileged user's own (as root: every entry
// below path handed to nobody), so that a program run with
// run_options::unprivileged can read and write it as the test's own user can.
// Permissions set afterwards then hold for that program.
void give_to_unprivileged(const std::string& path);

}  // namespace testsupport
