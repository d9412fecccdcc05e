// Path text: split_path, expand_path and search_path_list, and bounded
// strings that were cut, which the layer refuses rather than naming another file.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string text(const dos::bounded_string& s) {
  return std::string(s.data(), s.size());
}

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_.make_dir("Work/Deep");
    c_.write("bin/TOOL.EXE", "x");
    c_.write("bin/Lower.com", "x");
    c_.make_dir("bin/SUBDIR.EXE");
    c_.write("ROOTPROG.EXE", "x");
    c_.write("Work/Deep/LOCAL.COM", "x");
    std::string error;
    ASSERT_TRUE(
        platformtest::start_headless("C=" + c_.path() + ";D=" + c_.path() + "/bin", c_ / "Work/Deep", error))
        << error;
  }
  testsupport::temp_dir c_;
};

TEST_F(PathsTest, SplitPath) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\DIR\\NAME.EXT", "C:\\DIR\\", "NAME", ".EXT"},
      {"sub/*.txt", "sub\\", "*", ".txt"},
      {"/var/notes", "\\var\\", "notes", ""},
      {"C:NAME", "C:", "NAME", ""},
      {"C:", "C:", "", ""},
      {"dir//sub\\\\x", "dir\\sub\\", "x", ""},
      {"dir\\", "dir\\", "", ""},
      {"a.tar.gz", "", "a", ".tar.gz"},
      {"A Long File Name.Text", "", "A Long File Name", ".Text"},
      {"..\\up", "..\\", "up", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    dos::bounded_string directory, name, extension;
    dos::split_path(c.path, directory, name, extension);
    EXPECT_EQ(text(directory), c.directory) << c.path;
    EXPECT_EQ(text(name), c.name) << c.path;
    EXPECT_EQ(text(extension), c.extension) << c.path;
  }
}

TEST_F(PathsTest, ExpandPath) {
  // The current directory C:\Work\Deep is upper-cased too; D is at its root.
  const struct {
    const char* path;
    const char* full;
  } cases[] = {
      {"file.txt", "C:\\WORK\\DEEP\\FILE.TXT"},
      {"..\\x", "C:\\WORK\\X"},
      {"..\\..\\..\\..\\x", "C:\\X"},
      {"\\a\\b\\..\\c", "C:\\A\\C"},
      {"/a//b/./c/", "C:\\A\\B\\C\\"},
      {"sub\\", "C:\\WORK\\DEEP\\SUB\\"},
      {"sub\\.", "C:\\WORK\\DEEP\\SUB"},
      {".", "C:\\WORK\\DEEP"},
      {"", "C:\\WORK\\DEEP"},
      {"C:", "C:\\WORK\\DEEP"},
      {"\\", "C:\\"},
      {"\\..\\", "C:\\"},
      {"d:x.exe", "D:\\X.EXE"},
      {"D:\\", "D:\\"},
      {"q:foo", "Q:\\FOO"},                // no drive Q: its directory is the root
      {"C:\\\xe8t\xe0", "C:\\\xe8T\xe0"},  // only a-z change
  };
  for (const auto& c : cases) EXPECT_EQ(text(dos::expand_path(c.path)), c.full) << c.path;
}

TEST_F(PathsTest, SearchPathList) {
  const struct {
    const char* name;
    const char* list;
    const char* found;
  } cases[] = {
      {"LOCAL.COM", ".;C:\\bin", "LOCAL.COM"},  // the name itself first
      {"tool.exe", ".;C:\\bin", "C:\\bin\\tool.exe"},
      {"TOOL.EXE", ".;C:/bin/", "C:\\bin\\TOOL.EXE"},
      {"TOOL.EXE", "D:", "D:TOOL.EXE"},
      {"LOWER.COM", "C:\\NODIR;C:\\bin", "C:\\bin\\LOWER.COM"},
      {"SUBDIR.EXE", ".;C:\\bin", ""},                   // a directory is not found
      {"ROOTPROG.EXE", ".;;C:\\bin", "\\ROOTPROG.EXE"},  // an empty element is the root
      {"ROOTPROG.EXE", ".;", ""},                        // a list ending in ";" has no empty element after it
      {"MISSING.EXE", ".;C:\\bin", ""},
      {"", ".;C:\\bin", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(dos::search_path_list(c.name, c.list)), c.found) << c.name << " " << c.list;
}

TEST_F(PathsTest, CutPathsAreRefused) {
  // A path that would name an existing file once cut at 255 characters.
  const std::string long_name(252, 'x');
  c_.write(long_name, "must not be touched");
  dos::bounded_string cut = "C:\\";
  cut.append(long_name.c_str());
  ASSERT_FALSE(cut.was_cut());
  cut.append("-more");
  ASSERT_TRUE(cut.was_cut());

  dos::dos_handle handle = -1;
  EXPECT_EQ(dos::open_read_handle(cut, handle), 3);
  EXPECT_EQ(dos::create_handle(cut, handle), 3);
  EXPECT_EQ(dos::create_new_handle(cut, handle), 3);
  EXPECT_EQ(c_.read(long_name), "must not be touched");

  dos::dos_file file;
  dos::open_file(file, cut);
  EXPECT_EQ(dos::io_result(), 3);
  EXPECT_FALSE(file.open);

  dos::dir_entry entry;
  dos::find_first(cut, dos::mask_all, entry);
  EXPECT_EQ(dos::dos_error, 3);

  c_.make_dir(long_name.substr(0, 200));
  dos::bounded_string cut_dir = "C:\\";
  cut_dir.append(long_name.substr(0, 200).c_str());
  cut_dir.append(std::string(100, 'y').c_str());
  dos::change_dir(cut_dir);
  EXPECT_EQ(dos::io_result(), 3);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work\\Deep");

  // What is built from a cut path remembers the cut.
  dos::bounded_string directory, name, extension;
  dos::split_path(cut, directory, name, extension);
  EXPECT_TRUE(directory.was_cut() && name.was_cut() && extension.was_cut());
  dos::bounded_string rebuilt = directory + name + extension;
  EXPECT_EQ(dos::open_read_handle(rebuilt, handle), 3);
  EXPECT_TRUE(dos::expand_path(cut).was_cut());
}

}  // namespace
