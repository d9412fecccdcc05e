// The drive layer's one way through its parts when a walk opens the files
// its listing gave: a file still as listed is opened from the listing, one
// that changed since is looked up once more, by its name in the directory
// the way led to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/dos.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test gets its own temporary directory, served as drive C by a machine started afresh in
// SetUp.
class DriveLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platformtest::start_headless("C=" + c_.path(), c_.path(), error)) << error;
  }
  testsupport::temp_dir c_;
};

TEST_F(DriveLayerTest, AListedFileChangedSinceTheListingIsLookedUpOnce) {
  const struct {
    const char* what;
    // An ASSERT that fails in one of these lambdas returns from the lambda only, so the case still
    // goes on to the open.
    std::function<void(const testsupport::temp_dir&)> change;  // after the listing, before the open
    // What open_read_handle must return; a code other than 0 ends the case before any read, so
    // content then goes unused.
    int code;
    const char* content;
  } cases[] = {
      {"unchanged", [](const testsupport::temp_dir&) {}, 0, "listed"},
      {"its bytes rewritten", [](const testsupport::temp_dir& c) { c.write("Work/data.txt", "rewritten"); },
       0, "rewritten"},
      {"replaced by a link to a file",
       [](const testsupport::temp_dir& c) {
         ASSERT_EQ(::unlink((c / "Work/data.txt").c_str()), 0);
         // The target is relative to the link's own directory, so it leads to Work/other.txt.
         ASSERT_EQ(::symlink("other.txt", (c / "Work/data.txt").c_str()), 0);
       },
       0, "other"},
      {"renamed in another case",
       [](const testsupport::temp_dir& c) {
         // Only DATA.TXT exists afterwards, while the open below still asks for data.txt: on a
         // case-sensitive host it succeeds only if case is ignored.
         ASSERT_EQ(::rename((c / "Work/data.txt").c_str(), (c / "Work/DATA.TXT").c_str()), 0);
       },
       0, "listed"},
      {"removed",
       [](const testsupport::temp_dir& c) { ASSERT_EQ(::unlink((c / "Work/data.txt").c_str()), 0); }, 2, ""},
      {"replaced by a directory",
       [](const testsupport::temp_dir& c) {
         ASSERT_EQ(::unlink((c / "Work/data.txt").c_str()), 0);
         c.make_dir("Work/data.txt");
       },
       5, ""},
      {"replaced by a FIFO",
       [](const testsupport::temp_dir& c) {
         ASSERT_EQ(::unlink((c / "Work/data.txt").c_str()), 0);
         // A plain blocking open of a FIFO for reading would wait for a writer; here code 5 must
         // come back.
         ASSERT_EQ(::mkfifo((c / "Work/data.txt").c_str(), 0644), 0);
       },
       5, ""},
  };
  for (const auto& c : cases) {
    // Earlier cases leave a link, a directory or a FIFO under the name data.txt, so the tree is
    // built anew each time.
    ASSERT_EQ(::system(("rm -rf '" + c_.path() + "/Work'").c_str()), 0);
    c_.write("Work/data.txt", "listed");
    c_.write("Work/other.txt", "other");
    dos::dir_entry entry;
    // The search is begun and not carried on, so the change falls between the listing and the
    // open.
    dos::find_first("C:\\WORK\\*.*", dos::mask_all, entry);
    ASSERT_EQ(dos::dos_error, 0) << c.what;
    c.change(c_);
    dos::dos_handle handle = -1;
    const int code = dos::open_read_handle("C:\\WORK\\data.txt", handle);
    EXPECT_EQ(code, c.code) << c.what;
    if (code != 0) continue;
    std::string content;
    char buffer[16];
    std::size_t done = 0;
    // A read of 0 bytes marks the end: "rewritten" arrives as 9 bytes, then 0.
    while (dos::read_handle(handle, buffer, sizeof buffer, done) == 0 && done > 0)
      content.append(buffer, done);
    EXPECT_EQ(dos::close_handle(handle), 0);
    EXPECT_EQ(content, c.content) << c.what;
  }
}

}  // namespace
