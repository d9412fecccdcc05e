// The drive layer's parts, wired as the layer wires them, over temp trees:
// for the tests of one part at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/host/drives/directory_search.h"
#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/name_index.h"
#include "platform/host/drives/path_resolver.h"

namespace platformtest {

struct drive_parts {
  dos::host::drive_map map;
  dos::host::name_index names;
  dos::host::directory_search search;
  dos::host::path_resolver resolver{map, names, search};

  // Maps the drives (moving the host working directory to cwd).
  void configure(const std::string& drives, const std::string& cwd) {
    std::string error;
    ASSERT_TRUE(map.configure(drives, cwd, error)) << error;
  }
};

inline std::string text_of(const dos::bounded_string& s) {
  return {s.data(), s.size()};
}

}  // namespace platformtest
