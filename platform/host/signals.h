// How a program ends on the host: Ctrl-Break (SIGINT), SIGTERM and SIGHUP
// noted by their handlers and acted on where the layer looks (check_break),
// faults, and memory that runs out where no call can report it. Needs no
// machine to be declared, so that any part of the layer can look for a break.
#pragma once

#include <csignal>

namespace dos::host {

// Once per process, before anything else: descriptors 0-2 opened on /dev/null
// when closed; Ctrl-C, SIGTERM and SIGHUP noted for check_break; SIGPIPE and
// SIGXFSZ ignored (they become failed writes); faults reported; memory that
// runs out where no call can report it ends the program (out_of_memory).
void prepare_process();

// The signal was ignored when this process started (nohup's SIGHUP, ...): it
// stays ignored here and in the programs started from here.
bool ignored_from_start(int number);

// Set from signal handlers: SIGINT, SIGTERM or SIGHUP that has not been acted on.
extern volatile std::sig_atomic_t pending_signal;

// Acts on a pending Ctrl-Break (or SIGTERM/SIGHUP): ends the program with 255.
// Every platform operation that may wait or loop long calls it.
void check_break();

// Ends the program as Ctrl-Break does: "^C", a line end, exit code 255.
[[noreturn]] void ctrl_break();

// Ends the program where memory has run out and it cannot go on (at start,
// or where no caller could be told): what was written is stored and shown,
// the terminal restored, a report on standard error, exit code 203.
[[noreturn]] void out_of_memory();
inline constexpr int out_of_memory_exit_code = 203;

}  // namespace dos::host
