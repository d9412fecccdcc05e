// The handle table as a part: opening and creating the files located
// places name, the codes for what cannot be opened so, and handles that the
// program does not hold.
#include "platform/host/drives/handle_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "platform/host/drives/path_resolver.h"
#include "tests/platform/drive_parts_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class HandleTableTest : public platformtest::drive_parts_test {
 protected:
  void SetUp() override {
    start({platformtest::file("Work/notes.txt", "hello"), platformtest::file("Work/locked.txt", "keep", 0444),
           platformtest::directory("Work/Sub"), platformtest::directory("Work/Closed", 0555),
           platformtest::fifo("Work/fifo"), platformtest::link("Work/linked", "notes.txt"),
           platformtest::link("Work/broken", "nothing")});
  }
  // The handle's bytes from its position to the end, a few at a time.
  std::string read_all(int handle) {
    std::string out;
    char buffer[3];
    for (std::size_t done = 1; done > 0;) {
      if (table_.read(handle, buffer, sizeof buffer, done) != 0) break;
      out.append(buffer, done);
    }
    return out;
  }
  dos::host::handle_table table_;
};

TEST_F(HandleTableTest, OpenForReading) {
  const struct {
    const char* path;
    int code;
    const char* content;
  } cases[] = {
      {"NOTES.TXT", 0, "hello"}, {"LINKED", 0, "hello"},  // through the link
      {"LOCKED.TXT", 0, "keep"},                          // read-only reads
      {"MISSING.TXT", 2, ""},    {"BROKEN", 2, ""},      {"SUB", 5, ""},
      {"SUB\\", 5, ""},  // a directory, as a name or as the place
      {"FIFO", 5, ""},   // refused before it is opened: nothing waits
  };
  for (const auto& c : cases) {
    int handle = -1;
    ASSERT_EQ(table_.open_found(place_of(c.path), handle), c.code) << c.path;
    if (c.code != 0) continue;
    EXPECT_EQ(read_all(handle), c.content) << c.path;
    EXPECT_EQ(table_.close(handle), 0) << c.path;
  }
}

TEST_F(HandleTableTest, OpenAListedFileNeverThroughALink) {
  dos::host::host_place place;
  ASSERT_EQ(parts_.resolver.locate("NOTES.TXT", place, resolve::quick), 0);
  place.listed_file = true;  // as the listing showed it
  int handle = -1;
  ASSERT_EQ(table_.open_listed(place, handle), 0);
  EXPECT_EQ(read_all(handle), "hello");
  EXPECT_EQ(table_.close(handle), 0);
  // A link took the file's place since: to be looked up afresh (3), not followed.
  ASSERT_EQ(::rename((c_ / "Work/notes.txt").c_str(), (c_ / "Work/old.txt").c_str()), 0);
  ASSERT_EQ(::symlink("old.txt", (c_ / "Work/notes.txt").c_str()), 0);
  EXPECT_EQ(table_.open_listed(place, handle), dos::error_path_not_found);
  ASSERT_EQ(::unlink((c_ / "Work/notes.txt").c_str()), 0);
  EXPECT_EQ(table_.open_listed(place, handle), dos::error_path_not_found);
  // A directory in its place is no plain file.
  ASSERT_EQ(::mkdir((c_ / "Work/notes.txt").c_str(), 0755), 0);
  EXPECT_EQ(table_.open_listed(place, handle), dos::error_access_denied);
}

TEST_F(HandleTableTest, CreateNewOrEmptied) {
  const struct {
    const char* path;
    bool only_new;
    int code;
    bool created;
  } cases[] = {
      {"NEW.TXT", false, 0, true},
      {"FRESH.TXT", true, 0, true},
      {"NOTES.TXT", false, 0, false},       // emptied
      {"LINKED", true, 80, false},          // it exists
      {"LOCKED.TXT", false, 5, false},      // read-only, even for root
      {"CLOSED\\IN.TXT", false, 5, false},  // a read-only directory takes no new file
      {"SUB", false, 5, false},
      {"SUB\\", false, 5, false},
      {"FIFO", false, 5, false},
  };
  for (const auto& c : cases) {
    int handle = -1;
    bool created = false;
    const dos::host::host_place place = place_of(c.path);
    ASSERT_EQ(table_.create(place, c.only_new, handle, created), c.code) << c.path;
    if (c.code != 0) continue;
    EXPECT_EQ(created, c.created) << c.path;
    EXPECT_EQ(table_.write(handle, "written", 7), 0);
    EXPECT_EQ(table_.close(handle), 0);
    EXPECT_EQ(testsupport::read_file(place.host_file()), "written") << c.path;
  }
  EXPECT_EQ(c_.read("Work/locked.txt"), "keep");
}

TEST_F(HandleTableTest, HandlesTheProgramDoesNotHold) {
  int handle = -1;
  bool created = false;
  ASSERT_EQ(table_.create(place_of("OUT.TXT"), false, handle, created), 0);
  ASSERT_EQ(table_.close(handle), 0);
  std::size_t done = 1;
  char buffer[4];
  for (const int unheld : {handle, -1, 9999}) {
    EXPECT_EQ(table_.read(unheld, buffer, sizeof buffer, done), dos::error_invalid_handle) << unheld;
    EXPECT_EQ(done, 0U);
    EXPECT_EQ(table_.write(unheld, "x", 1), dos::error_invalid_handle) << unheld;
    EXPECT_EQ(table_.write(unheld, "", 0), dos::error_invalid_handle) << unheld;
    EXPECT_EQ(table_.seek(unheld, 0), dos::error_invalid_handle) << unheld;
    EXPECT_EQ(table_.close(unheld), dos::error_invalid_handle) << unheld;
  }
}

TEST_F(HandleTableTest, PendingWritesReachTheHostAtTheFlush) {
  int handle = -1;
  bool created = false;
  ASSERT_EQ(table_.create(place_of("LOG.TXT"), false, handle, created), 0);
  ASSERT_EQ(table_.write(handle, "line\r\n", 6), 0);
  table_.flush_all();
  EXPECT_EQ(c_.read("Work/LOG.TXT"), "line\r\n");
  ASSERT_EQ(table_.write(handle, "next", 4), 0);
  table_.clear();  // as the layer goes
  EXPECT_EQ(c_.read("Work/LOG.TXT"), "line\r\nnext");
}

}  // namespace
