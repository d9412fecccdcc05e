// The drive map as a part: which changes of directory enter a directory and
// tell the other parts, what stays after one that fails, and the DOS form of
// host paths with roots inside roots and behind links.
#include "platform/host/drives/drive_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "platform/host/drives/path_resolver.h"
#include "tests/platform/drive_parts_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using platformtest::text_of;

// The other parts as the layer gives them, with a count of the changes they hear of.
class counting_ways final : public dos::host::drive_map::directory_ways {
 public:
  explicit counting_ways(platformtest::drive_parts& parts) : parts_(parts) {}
  int locate(const dos::bounded_string& path, dos::host::host_place& place) override {
    return parts_.resolver.locate(path, place);
  }
  int open_directory(const std::string& directory, int flags) const override {
    return parts_.search.open_directory(directory, flags);
  }
  void entered() override { ++entered_; }
  int entered_ = 0;

 private:
  platformtest::drive_parts& parts_;
};

class DriveMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platformtest::make_tree(c_,
                            {platformtest::directory("Work/Deep"), platformtest::file("Work/file.txt", "f")});
    platformtest::make_tree(d_, {platformtest::directory("Data")});
  }
  std::string map() const { return "C=" + c_.path() + ";D=" + d_.path() + ";A=" + c_.path() + "/no-disk"; }
  testsupport::temp_dir c_;
  testsupport::temp_dir d_;
};

TEST_F(DriveMapTest, ChangesOfDirectoryAndWhatTheyTell) {
  const struct {
    const char* path;
    int code;
    const char* current_c;  // C's current directory after
    int current_drive;
    int entered;  // changes the other parts heard of
  } cases[] = {
      {"DEEP", 0, "C:\\Work\\Deep", 2, 1},
      {"\\", 0, "C:\\", 2, 1},
      {"C:\\work\\deep", 0, "C:\\Work\\Deep", 2, 1},
      {"C:", 0, "C:\\Work", 2, 0},  // the drive it is on: nothing to enter
      {"D:", 0, "C:\\Work", 3, 1},
      {"D:\\DATA", 0, "C:\\Work", 3, 2},
      {"D:\\NOPE", 3, "C:\\Work", 3, 1},  // the drive change stays, as in DOS
      {"MISSING", 3, "C:\\Work", 2, 0},
      {"FILE.TXT", 3, "C:\\Work", 2, 0},  // a file is no directory
      {"A:", 152, "C:\\Work", 2, 0},
      {"Q:", 15, "C:\\Work", 2, 0},
      {"", 3, "C:\\Work", 2, 0},
  };
  for (const auto& c : cases) {
    platformtest::drive_parts parts;
    parts.configure(map(), c_ / "Work");
    counting_ways ways(parts);
    EXPECT_EQ(parts.map.change_dir(c.path, ways), c.code) << c.path;
    EXPECT_EQ(text_of(parts.map.current_dir(2)), c.current_c) << c.path;
    EXPECT_EQ(parts.map.current_drive(), c.current_drive) << c.path;
    EXPECT_EQ(ways.entered_, c.entered) << c.path;
    // The host stands where the current directory says.
    struct stat here {};
    struct stat there {};
    ASSERT_EQ(::stat(".", &here), 0);
    ASSERT_EQ(::stat(parts.map.current_host().c_str(), &there), 0) << c.path;
    EXPECT_TRUE(here.st_dev == there.st_dev && here.st_ino == there.st_ino) << c.path;
  }
}

TEST_F(DriveMapTest, DosFormOfHostPaths) {
  c_.make_dir("Work/Inner");
  ASSERT_EQ(::symlink(d_.path().c_str(), (c_ / "ToD").c_str()), 0);
  // E inside C, F behind a link: the longest root holding a path names it.
  const std::string drives = map() + ";E=" + c_.path() + "/Work/Inner;F=" + c_.path() + "/ToD";
  platformtest::drive_parts parts;
  parts.configure(drives, c_ / "Work");
  const struct {
    std::string host;
    const char* dos;  // null: on no drive, or not to be named in DOS form
  } cases[] = {
      {c_ / "Work/Deep", "C:\\Work\\Deep"},
      {c_ / "Work/Inner/x.txt", "E:\\x.txt"},
      {c_ / "Work/Inner/../Deep/./", "C:\\Work\\Deep"},
      {d_ / "Data", "D:\\Data"},
      {c_ / "ToD/Data", "F:\\Data"},
      {c_ / "Work/back\\slash", nullptr},
      {"/proc/self", nullptr},
      {"relative/path", nullptr},
  };
  for (const auto& c : cases) {
    dos::bounded_string out;
    ASSERT_EQ(parts.map.to_dos_path(c.host, out), c.dos != nullptr) << c.host;
    if (c.dos != nullptr) {
      EXPECT_EQ(text_of(out), c.dos) << c.host;
    }
  }
}

}  // namespace
