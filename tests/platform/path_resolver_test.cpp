// Paths followed to their host place: the directory, the last part and
// the codes, from the root, from the current directory and through the ways
// remembered; and what entry_of makes of the place found.
#include "platform/host/drives/path_resolver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "tests/platform/drive_parts_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using dos::host::host_place;

class PathResolverTest : public platformtest::drive_parts_test {
 protected:
  void SetUp() override {
    start({platformtest::file("Work/Deep/File.txt", "deep"), platformtest::file("Work/Top.txt", "top"),
           platformtest::directory("Other"), platformtest::link("Work/ToTop", "Top.txt"),
           platformtest::link("Work/Broken", "nothing")});
  }
};

TEST_F(PathResolverTest, PlacesAndCodes) {
  const struct {
    const char* path;
    int code;
    const char* directory;  // below the drive's root
    const char* name;
    bool found;
  } cases[] = {
      {"C:\\WORK\\DEEP\\FILE.TXT", 0, "/Work/Deep", "File.txt", true},
      {"\\work\\deep\\file.txt", 0, "/Work/Deep", "File.txt", true},
      {"C:/Work//Deep/File.txt", 0, "/Work/Deep", "File.txt", true},
      {"DEEP\\FILE.TXT", 0, "/Work/Deep", "File.txt", true},  // from the current directory
      {"TOP.TXT", 0, "/Work", "Top.txt", true},
      {"DEEP\\MISSING.TXT", 0, "/Work/Deep", "MISSING.TXT", false},  // the last part as typed
      {"C:\\WORK\\..\\WORK\\.", 0, "/Work", "", false},              // a directory: no last part
      {"DEEP\\", 0, "/Work/Deep", "", false},
      {"C:\\", 0, "", "", false},
      {"..\\..\\..\\OTHER", 0, "", "Other", true},  // never above the root
      {"C:\\NODIR\\X.TXT", 3, "", "", false},
      {"C:\\WORK\\TOP.TXT\\X", 3, "", "", false},  // a file on the way
      {"Q:\\X", 3, "", "", false},                 // no such drive
      {"A:\\X", 152, "", "", false},               // a drive that is not ready
  };
  for (const auto& c : cases) {
    for (const resolve how : {resolve::checked, resolve::quick, resolve::for_open}) {
      host_place place;
      ASSERT_EQ(parts_.resolver.locate(c.path, place, how), c.code) << c.path;
      if (c.code != 0) continue;
      EXPECT_EQ(place.directory, c_.path() + c.directory) << c.path;
      EXPECT_EQ(place.name, c.name) << c.path;
      EXPECT_EQ(place.found, c.found) << c.path;
      EXPECT_TRUE(S_ISDIR(place.directory_mode)) << c.path;
    }
  }
}

TEST_F(PathResolverTest, CutPathsAndNulBytesLeadNowhere) {
  dos::bounded_string cut("TOP.TXT");
  cut.mark_cut();
  const char with_nul[] = "TOP.TXT\0X";
  dos::bounded_string nul;
  nul.append(with_nul, sizeof with_nul - 1);
  for (const dos::bounded_string* path : {&cut, &nul}) {
    host_place place;
    EXPECT_EQ(parts_.resolver.locate(*path, place, resolve::quick), dos::error_path_not_found);
  }
}

// A remembered way that no longer leads where it did is followed afresh:
// the way to a file's own directory, and the way to a directory above it
// (a walk down a tree goes to each directory from its parent's way). The
// directory is replaced by one of the same folded name, holding the same
// names in other cases; then it is removed, and nothing below it is found.
TEST_F(PathResolverTest, ARememberedWayThatNoLongerLeadsThereIsFollowedAfresh) {
  const struct {
    const char* remembered;  // a path whose way is remembered first
    const char* before;      // a file found then, and its host path below the root
    const char* before_host;
    const char* after;  // a file looked for once the directory was replaced
    const char* after_host;
  } cases[] = {
      {"C:\\TREE\\DIR\\NAME.TXT", "C:\\TREE\\DIR\\NAME.TXT", "Tree/Dir/Name.txt", "C:\\TREE\\DIR\\NAME.TXT",
       "Tree/dir/name.TXT"},
      {"C:\\TREE\\DIR\\", "C:\\TREE\\DIR\\ONE\\NAME.TXT", "Tree/Dir/One/Name.txt",
       "C:\\TREE\\DIR\\TWO\\NAME.TXT", "Tree/dir/two/name.TXT"},
  };
  for (const auto& c : cases) {
    for (const resolve how : {resolve::checked, resolve::quick, resolve::for_open}) {
      SCOPED_TRACE(std::string(c.after) + " " + std::to_string(static_cast<int>(how)));
      c_.write(c.before_host, "first");
      c_.write("Tree/Dir/Two/Name.txt", "first");
      host_place place;
      ASSERT_EQ(parts_.resolver.locate(c.remembered, place, how), 0);
      ASSERT_EQ(parts_.resolver.locate(c.before, place, how), 0);
      ASSERT_EQ(place.host_file(), c_ / c.before_host);
      ASSERT_EQ(::rename((c_ / "Tree/Dir").c_str(), (c_ / "Tree/Old").c_str()), 0);
      c_.write(c.after_host, "second");
      ASSERT_EQ(parts_.resolver.locate(c.after, place, how), 0);
      EXPECT_TRUE(place.found);
      EXPECT_EQ(place.host_file(), c_ / c.after_host);
      ASSERT_EQ(parts_.resolver.locate(c.remembered, place, how), 0);
      EXPECT_EQ(::system(("rm -rf '" + c_.path() + "/Tree/dir'").c_str()), 0);
      EXPECT_EQ(parts_.resolver.locate(c.after, place, how), dos::error_path_not_found);
      EXPECT_EQ(::system(("rm -rf '" + c_.path() + "/Tree'").c_str()), 0);
    }
  }
}

TEST_F(PathResolverTest, EntriesOfPlaces) {
  const struct {
    const char* path;
    int code;
    bool regular;  // with code 0: the status is a plain file's (a link followed)
  } cases[] = {
      {"TOP.TXT", 0, true},      {"TOTOP", 0, true},  // the link's file
      {"DEEP", 0, false},                             // a directory, as a last part
      {"DEEP\\", 5, false},                           // the place is the directory itself
      {"MISSING.TXT", 2, false}, {"BROKEN", 2, false},
  };
  for (const auto& c : cases) {
    host_place place;
    struct stat info {};
    ASSERT_EQ(parts_.resolver.locate(c.path, place, resolve::quick), 0) << c.path;
    ASSERT_EQ(dos::host::entry_of(place, info), c.code) << c.path;
    if (c.code == 0) {
      EXPECT_EQ(S_ISREG(info.st_mode), c.regular) << c.path;
    }
  }
  std::string host;
  EXPECT_EQ(parts_.resolver.resolve_file("TOTOP", host), 0);
  EXPECT_EQ(host, c_ / "Work/ToTop");
  EXPECT_EQ(parts_.resolver.resolve_file("DEEP", host), dos::error_access_denied);
  EXPECT_EQ(parts_.resolver.resolve_file("", host), dos::error_file_not_found);
}

}  // namespace
