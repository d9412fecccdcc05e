// Directory searches as a part: what a search hands out, the listing kept
// for the next search and when it is not taken, the plain files a listing in
// use vouches for, and directories opened as their listing showed them.
#include "platform/host/drives/directory_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/platform/drive_parts_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class DirectorySearchTest : public platformtest::drive_parts_test {
 protected:
  void SetUp() override {
    start({platformtest::file("Work/b.txt", "bbb"), platformtest::file("Work/A.TXT", "a"),
           platformtest::file("Work/.hidden", "h"), platformtest::file("Work/notes.doc", "d"),
           platformtest::directory("Work/Sub"), platformtest::fifo("Work/fifo"),
           platformtest::link("Work/linked", "b.txt")});
  }
  // What a search of directory hands out ("name:size" each), and the code that ended it.
  std::vector<std::string> search(const char* directory, const char* pattern, std::uint8_t mask, int& end) {
    std::vector<std::string> found;
    dos::dir_entry entry;
    for (end = parts_.search.find_first(place_of(directory), pattern, mask, entry); end == 0;
         end = parts_.search.find_next(entry)) {
      found.push_back(platformtest::text_of(entry.name) + ":" + std::to_string(entry.size));
    }
    parts_.search.end_search(entry);
    return found;
  }
};

TEST_F(DirectorySearchTest, EntriesByPatternAndMask) {
  using names = std::vector<std::string>;
  const struct {
    const char* directory;
    const char* pattern;
    std::uint8_t mask;
    names found;
    int end;
  } cases[] = {
      {"C:\\WORK\\", "*.*", 0, {"A.TXT:1", "b.txt:3", "linked:3", "notes.doc:1"}, 18},
      {"C:\\WORK\\",
       "*.*",
       dos::attr_directory,
       {".:0", "..:0", "A.TXT:1", "b.txt:3", "linked:3", "notes.doc:1", "Sub:0"},
       18},
      {"C:\\WORK\\",
       "*.*",
       dos::attr_hidden | dos::attr_system,
       {".hidden:1", "A.TXT:1", "b.txt:3", "fifo:0", "linked:3", "notes.doc:1"},
       18},
      {"C:\\WORK\\", "*.TXT", 0, {"A.TXT:1", "b.txt:3"}, 18},
      {"C:\\WORK\\", "?.txt", 0, {"A.TXT:1", "b.txt:3"}, 18},
      {"C:\\WORK\\", "*.NONE", 0, {}, 18},
      {"C:\\", "*.*", dos::attr_directory, {"Work:0"}, 18},  // no "." and ".." in a root
      {"C:\\WORK\\SUB\\", "*.*", 0, {}, 18},
  };
  for (const auto& c : cases) {
    int end = 0;
    EXPECT_EQ(search(c.directory, c.pattern, c.mask, end), c.found) << c.directory << c.pattern;
    EXPECT_EQ(end, c.end) << c.directory << c.pattern;
  }
}

TEST_F(DirectorySearchTest, AKeptListingIsNotTakenWhileAFileOfItIsBeingWritten) {
  // The directory's last change well in the past: its listing is kept.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (c_ / "Work").c_str(), past, 0), 0);
  int end = 0;
  ASSERT_EQ(search("C:\\WORK\\", "B.TXT", 0, end), std::vector<std::string>{"b.txt:3"});
  // A file grows without the directory's time showing it.
  const int fd = ::open((c_ / "Work/b.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "more", 4), 4);
  // Unwritten by this program, the kept listing serves (what it shows is as it was read).
  EXPECT_EQ(search("C:\\WORK\\", "B.TXT", 0, end), std::vector<std::string>{"b.txt:3"});
  // Written by it: read again.
  parts_.search.note_writing(fd, c_ / "Work");
  EXPECT_EQ(search("C:\\WORK\\", "B.TXT", 0, end), std::vector<std::string>{"b.txt:7"});
  ASSERT_EQ(::write(fd, "!", 1), 1);
  EXPECT_EQ(search("C:\\WORK\\", "B.TXT", 0, end), std::vector<std::string>{"b.txt:8"});
  parts_.search.note_closed(fd);
  ::close(fd);
}

TEST_F(DirectorySearchTest, AListingInUseVouchesOnlyForItsPlainFiles) {
  dos::dir_entry entry;
  ASSERT_EQ(
      parts_.search.find_first(place_of("C:\\WORK\\"), "*.*", dos::attr_hidden | dos::attr_system, entry), 0);
  const struct {
    std::string directory;
    const char* name;
    bool vouched;
  } cases[] = {
      {c_ / "Work", "b.txt", true},   {c_ / "Work", ".hidden", true},
      {c_ / "Work", "B.TXT", false},   // the listing's names exactly
      {c_ / "Work", "linked", false},  // a link: it is looked up
      {c_ / "Work", "fifo", false},   {c_ / "Work", "Sub", false},
      {c_ / "Work", "gone", false},   {c_.path(), "b.txt", false},  // another directory
  };
  for (const auto& c : cases) {
    const auto listed = parts_.search.listed_plain_file(c.directory, c.name);
    EXPECT_EQ(listed.listing != nullptr, c.vouched) << c.name;
    if (listed.listing != nullptr) {
      EXPECT_GE(listed.listing->fd, 0);
      EXPECT_EQ(listed.listing->name_of(*listed.entry), c.name);
    }
  }
  parts_.search.end_search(entry);
  EXPECT_EQ(parts_.search.listed_plain_file(c_ / "Work", "b.txt").listing, nullptr);
}

TEST_F(DirectorySearchTest, ADirectoryListedInUseIsNeverEnteredThroughALinkThatReplacedIt) {
  c_.make_dir("Elsewhere");
  dos::dir_entry entry;
  ASSERT_EQ(parts_.search.find_first(place_of("C:\\WORK\\"), "*.*", dos::attr_directory, entry), 0);
  ASSERT_EQ(::rename((c_ / "Work/Sub").c_str(), (c_ / "Work/Old").c_str()), 0);
  ASSERT_EQ(::symlink((c_ / "Elsewhere").c_str(), (c_ / "Work/Sub").c_str()), 0);
  EXPECT_EQ(parts_.search.open_directory(c_ / "Work/Sub", O_RDONLY), -1);
  parts_.search.end_search(entry);
  // With no listing in use, the path is followed as the host follows it.
  const int fd = parts_.search.open_directory(c_ / "Work/Sub", O_RDONLY);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

}  // namespace

// A listing read with a bound on its entries stops there and says it is not
// whole (the read-ahead leaves such a directory to the walk); without one it
// holds every entry the DOS view can name.
TEST_F(DirectorySearchTest, AListingReadWithABoundSaysWhetherItIsWhole) {
  struct bound {
    std::size_t most;
    std::size_t entries;
    bool whole;
  };
  // b.txt, A.TXT, .hidden, notes.doc, Sub, fifo, linked
  for (const bound& b : {bound{0, 7, true}, bound{3, 3, false}, bound{7, 7, true}, bound{100, 7, true}}) {
    SCOPED_TRACE(b.most);
    dos::host::directory_listing listing;
    const int opened = ::open((c_ / "Work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(listing.read(opened, std::string(), true, nullptr, false, b.most), 0);
    EXPECT_EQ(listing.entries.size(), b.entries);
    EXPECT_EQ(listing.whole, b.whole);
  }
}
