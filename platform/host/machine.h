// The host machine: every piece of state the DOS services keep (drives,
// console and keyboard, the command line, the pending status). One object, so
// that a test can make a fresh machine and the free functions of dos.h work on
// it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bounded_string.h"
#include "platform/host/console/console.h"
#include "platform/host/drives/drive_layer.h"
#include "platform/host/signals.h"

namespace dos::host {

// How a machine is started. options_from_environment() fills it from the
// process (argv, the DOSHOST_* variables, the working directory).
struct start_options {
  std::vector<std::string> arguments;  // the host arguments after the program name
  std::string drives_map;              // DOSHOST_DRIVES; empty means C=/
  std::string host_cwd;                // the host working directory at start
  std::string program_directory;       // where the running program lies (COMSPEC default)
  console_options console;
  std::string error;  // a setting that cannot be taken, found while reading them
};

struct host_machine {
  drive_layer drives;
  host_console console;
  std::string command_tail;  // the DOS command tail built from the host arguments
  // The tail's parameters, read once: a program reads them one by one, and
  // reading the whole tail for each would take time in their number squared.
  std::vector<std::string> parameters;
  std::string program_directory;
  int pending_status = 0;  // read and cleared by io_result
};

// The machine started last; null before the first.
extern host_machine* running_machine;
// A machine for a program or test that forgot to start one.
host_machine& machine_started_late();

// The machine the free functions use. Valid after start_machine. (Inline:
// every seam call asks for it, several times a file on a big walk.)
inline host_machine& machine() {
  return running_machine != nullptr ? *running_machine : machine_started_late();
}

// Writes out what the machine's console holds: for calls that may wait.
void flush_console();
// Before a host call that may wait (a read, a directory listing): on a
// terminal what is pending is written now and null comes back; off one,
// flush_console, for the call to make only if it has to wait.
void (*flush_before_wait())();

// Builds a fresh machine (dropping any earlier one). False with a one-line
// message naming the bad setting when the options cannot make a machine.
bool start_machine(const start_options& options, std::string& error);

// Exit code of a machine that cannot start (bad DOSHOST_* setting, working
// directory on no drive).
inline constexpr int start_error_exit_code = 125;

// Reads the options of this process (arguments without the program name).
start_options options_from_environment(int argc, char** argv);

// Keeps a little address space free for starting programs (exec_program
// gives it up for each start and keeps it again after).
void keep_room_for_starts();

// The program started last has been ended by Ctrl-C (the runner ends with
// it), or is being ended by one.
bool command_ended_by_break();

// Marks a failed change_dir/open_file/close_file, unless one is pending already.
void set_pending_status(int code);

}  // namespace dos::host
