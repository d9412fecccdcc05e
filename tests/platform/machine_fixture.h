// A fresh headless machine over a temp directory mapped as drive C.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/host/machine.h"
#include "tests/support/temp_dir.h"

namespace platformtest {

inline bool start_headless(const std::string& drives, const std::string& cwd, std::string& error,
                           const std::string& program_directory = "") {
  dos::host::StartOptions options;
  options.drives_map = drives;
  options.host_cwd = cwd;
  options.program_directory = program_directory;
  options.console.headless = true;
  options.console.stream_fd = -1;
  options.console.virtual_clock = true;
  return dos::host::start_machine(options, error);
}

}  // namespace platformtest
