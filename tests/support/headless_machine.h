// A fresh machine in the test's own process: headless, the virtual clock, no
// console stream unless a test names one. Tests that link the platform use it.
#pragma once

#include <string>

#include "platform/host/machine.h"

namespace testsupport {

// The options of such a machine over drives (a DOSHOST_DRIVES map), started in
// the host directory cwd; a test adds what it needs (stream, keys, logs).
inline dos::host::start_options headless_options(const std::string& drives, const std::string& cwd) {
  dos::host::start_options options;
  options.drives_map = drives;
  options.host_cwd = cwd;
  options.console.headless = true;
  options.console.stream_fd = -1;
  options.console.virtual_clock = true;
  return options;
}

// Starts it (dropping any earlier machine); false with the reason in error.
inline bool start_headless(const std::string& drives, const std::string& cwd, std::string& error,
                           const std::string& program_directory = "") {
  dos::host::start_options options = headless_options(drives, cwd);
  options.program_directory = program_directory;
  return dos::host::start_machine(options, error);
}

}  // namespace testsupport
