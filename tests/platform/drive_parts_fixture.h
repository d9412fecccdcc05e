// The drive layer's parts, wired as the layer wires them, over temp trees
// given as tables: for the tests of one part at a time.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/drives/directory_search.h"
#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/name_index.h"
#include "platform/host/drives/path_resolver.h"
#include "tests/support/temp_dir.h"

namespace platformtest {

// One entry of a fixture tree, by its path below the tree's directory.
struct tree_entry {
  enum class kind { file, directory, link, fifo };
  kind what = kind::file;
  std::string path;
  std::string bytes;  // a file's bytes, a link's target
  mode_t mode = 0;    // when not 0, set once the entry is made
};

inline tree_entry file(std::string path, std::string bytes, mode_t mode = 0) {
  return {tree_entry::kind::file, std::move(path), std::move(bytes), mode};
}
inline tree_entry directory(std::string path, mode_t mode = 0) {
  return {tree_entry::kind::directory, std::move(path), "", mode};
}
inline tree_entry link(std::string path, std::string target) {
  return {tree_entry::kind::link, std::move(path), std::move(target)};
}
inline tree_entry fifo(std::string path) {
  return {tree_entry::kind::fifo, std::move(path), ""};
}

inline void make_tree(const testsupport::temp_dir& root, const std::vector<tree_entry>& tree) {
  for (const tree_entry& entry : tree) {
    const std::string host = root / entry.path;
    switch (entry.what) {
      case tree_entry::kind::file:
        root.write(entry.path, entry.bytes);
        break;
      case tree_entry::kind::directory:
        root.make_dir(entry.path);
        break;
      case tree_entry::kind::link:
        ASSERT_EQ(::symlink(entry.bytes.c_str(), host.c_str()), 0) << host;
        break;
      case tree_entry::kind::fifo:
        ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0) << host;
        break;
    }
    if (entry.mode != 0) {
      ASSERT_EQ(::chmod(host.c_str(), entry.mode), 0) << host;
    }
  }
}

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

// The parts over a tree mapped as drive C (A: a drive without a disk),
// started in its directory Work.
class drive_parts_test : public ::testing::Test {
 protected:
  using resolve = dos::host::path_resolver::resolve;

  void start(const std::vector<tree_entry>& tree) {
    make_tree(c_, tree);
    parts_.configure("C=" + c_.path() + ";A=" + c_.path() + "/no-disk", c_ / "Work");
  }
  // Where a path leads, found.
  dos::host::host_place place_of(const char* path) {
    dos::host::host_place place;
    EXPECT_EQ(parts_.resolver.locate(path, place), 0) << path;
    return place;
  }
  testsupport::temp_dir c_;
  drive_parts parts_;
};

inline std::string text_of(const dos::bounded_string& s) {
  return {s.data(), s.size()};
}

}  // namespace platformtest
