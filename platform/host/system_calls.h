// Host calls the way the layer makes them: a write that goes on until all is
// written, and a signal handler put in place.
#pragma once

#include <signal.h>

#include <cstddef>

namespace dos::host {

// Writes all of data to fd, going on after interruptions and waiting while a
// non-blocking descriptor is full; stops at any other failure (a terminal
// gone, a closed stream). While a break is under way it never waits: what
// the descriptor cannot take at once is dropped, since nobody reads it. False
// when not all of it was written.
bool write_all(int fd, const char* data, std::size_t size);

// A break (Ctrl-C, SIGTERM, SIGHUP) is pending or being acted on, or the
// started program has been ended by Ctrl-C: output must not wait any more.
bool break_under_way();

// Puts handler in place for signal number with flags (SA_RESTART, ...), no
// other signal blocked while it runs; previous gets the handling it replaces.
void install_signal(int number, void (*handler)(int), int flags, struct sigaction* previous = nullptr);

}  // namespace dos::host
