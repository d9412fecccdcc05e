// Directory search over a real tree: order, "." and "..", attributes as DOS
// shows them, masks, links, special files, sizes past 4 GiB and the errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/drives/wildcard.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/dos_time.h"
#include "tests/support/temp_dir.h"

namespace {

struct found_entry {
  std::string name;
  int attribute;
  bool operator==(const found_entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const found_entry& f) {
  return out << f.name << "/" << f.attribute;
}

// Every entry a search gives, in order, and the code that ended it.
std::vector<found_entry> search(const char* pattern, std::uint8_t mask, int& end_code) {
  std::vector<found_entry> out;
  dos::dir_entry entry;
  dos::find_first(pattern, mask, entry);
  while (dos::dos_error == 0) {
    out.push_back({std::string(entry.name.data(), entry.name.size()), entry.attribute});
    dos::find_next(entry);
  }
  end_code = dos::dos_error;
  return out;
}

std::vector<std::string> names(const std::vector<found_entry>& found) {
  std::vector<std::string> out;
  for (const found_entry& f : found) out.push_back(f.name);
  return out;
}

class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_.write("Work/b.txt", "bbb");
    c_.write("Work/A.TXT", "a");
    c_.write("Work/c.TXT", "");
    c_.write("Work/.hidden", "h");
    c_.write("Work/ReadOnly.txt", "r");
    ::chmod((c_ / "Work/ReadOnly.txt").c_str(), 0444);
    c_.write("Work/My Long Notes.text", "long");
    c_.make_dir("Work/sub");
    c_.write("Work/sub/inner.txt", "i");
    ASSERT_EQ(::mkfifo((c_ / "Work/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("sub", (c_ / "Work/linkdir").c_str()), 0);
    ASSERT_EQ(::symlink("b.txt", (c_ / "Work/linkfile").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (c_ / "Work/broken").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (c_ / "Work/loop").c_str()), 0);
    ASSERT_EQ(::symlink("..", (c_ / "Work/sub/up").c_str()), 0);
    std::string error;
    ASSERT_TRUE(
        platformtest::start_headless("C=" + c_.path() + ";A=" + c_.path() + "/no-disk", c_ / "Work", error))
        << error;
  }
  testsupport::temp_dir c_;
};

TEST_F(FindTest, EverythingInNameOrderWithAttributes) {
  int end = 0;
  const std::vector<found_entry> expected = {
      {".", 0x10},
      {"..", 0x10},
      {".hidden", 0x22},
      {"A.TXT", 0x20},
      {"b.txt", 0x20},
      {"c.TXT", 0x20},
      {"fifo", 0x04},
      {"linkfile", 0x20},
      {"My Long Notes.text", 0x20},
      {"ReadOnly.txt", 0x21},
      {"sub", 0x10},
  };
  EXPECT_EQ(search("*.*", dos::mask_all, end), expected);
  EXPECT_EQ(end, 18);
}

TEST_F(FindTest, MaskSixteenLeavesOutHiddenAndSystem) {
  int end = 0;
  const std::vector<std::string> expected = {
      ".", "..", "A.TXT", "b.txt", "c.TXT", "linkfile", "My Long Notes.text", "ReadOnly.txt", "sub"};
  EXPECT_EQ(names(search("*.*", dos::mask_directories, end)), expected);
  const std::vector<std::string> plain = {"A.TXT",       "b.txt", "c.TXT", "linkfile", "My Long Notes.text",
                                          "ReadOnly.txt"};
  EXPECT_EQ(names(search("*.*", 0, end)), plain);
  const std::vector<std::string> hidden = {".hidden"};
  EXPECT_EQ(names(search(".*", dos::attr_hidden, end)), hidden);
}

TEST_F(FindTest, PatternsDirectoriesAndTheRoot) {
  int end = 0;
  const std::vector<std::string> texts = {"A.TXT", "b.txt", "c.TXT", "ReadOnly.txt"};
  EXPECT_EQ(names(search("*.TXT", dos::mask_all, end)), texts);
  const std::vector<std::string> inner = {".", "..", "inner.txt"};
  EXPECT_EQ(names(search("SUB\\*.*", dos::mask_all, end)), inner);
  EXPECT_EQ(names(search("c:/work/sub/", dos::mask_all, end)), std::vector<std::string>{});
  EXPECT_EQ(end, 18);
  // No "." and ".." in a drive's root.
  const std::vector<std::string> root = {"Work"};
  EXPECT_EQ(names(search("C:\\*.*", dos::mask_all, end)), root);
  EXPECT_EQ(names(search("\\..\\*.*", dos::mask_all, end)), root);
  EXPECT_EQ(names(search("C:\\WORK", dos::mask_directories, end)), root);
}

TEST_F(FindTest, Errors) {
  const struct {
    const char* pattern;
    int code;
  } cases[] = {
      {"NODIR\\*.*", 3}, {"b.txt\\*.*", 3}, {"*.XYZ", 18}, {"MISSING.TXT", 18}, {"A:*.*", 152},
      {"Q:\\*.*", 3},    {"linkdir", 18},   {"loop", 18},  {"loop\\*.*", 3},
  };
  for (const auto& c : cases) {
    int end = 0;
    EXPECT_TRUE(search(c.pattern, dos::mask_all, end).empty()) << c.pattern;
    EXPECT_EQ(end, c.code) << c.pattern;
  }
}

TEST_F(FindTest, FifoIsSystemAndCannotBeOpened) {
  dos::dos_handle handle = -1;
  EXPECT_EQ(dos::open_read_handle("fifo", handle), 5);
  EXPECT_EQ(dos::create_handle("FIFO", handle), 5);
  dos::dos_file file;
  dos::open_file(file, "fifo");
  EXPECT_EQ(dos::io_result(), 5);
}

TEST_F(FindTest, SizeTimeAndLinkedFile) {
  // A sparse file past 4 GiB keeps its true size.
  int fd = ::open((c_ / "Work/big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const off_t big = (5LL << 30) + 7;
  ASSERT_EQ(::ftruncate(fd, big), 0);
  ::close(fd);
  std::tm local{};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimes((c_ / "Work/big.bin").c_str(), times), 0);

  dos::dir_entry entry;
  dos::find_first("BIG.BIN", dos::mask_all, entry);
  ASSERT_EQ(dos::dos_error, 0);
  EXPECT_EQ(entry.size, static_cast<dos::file_size>(big));
  EXPECT_EQ(entry.time, (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u);

  dos::find_first("linkfile", dos::mask_all, entry);  // the same entry starts a new search
  ASSERT_EQ(dos::dos_error, 0);
  EXPECT_EQ(entry.size, 3u);  // the size of b.txt
  dos::find_next(entry);
  EXPECT_EQ(dos::dos_error, 18);
  dos::find_next(entry);  // and stays ended
  EXPECT_EQ(dos::dos_error, 18);
}

using testsupport::expected_packed;

// File times next to changes of the zone offset, in an order that goes back
// and forth across them: each shows its own local time.
TEST_F(FindTest, TimesBesideChangesOfTheZoneOffset) {
  struct zone_case {
    const char* zone;
    std::time_t change;  // a change of its offset, UTC
  };
  // Central Europe going to summer time at 01:00 UTC; a zone that changes
  // at one minute past local midnight, off the quarter hours of UTC.
  const zone_case zones[] = {{"CET-1CEST,M3.5.0,M10.5.0/3", 1774746000},
                             {"NST3:30NDT,M3.2.0/0:01,M11.1.0/0:01", 1772940660}};
  const char* const saved = std::getenv("TZ");
  const std::string saved_zone = saved != nullptr ? saved : "";
  const int offsets[] = {-1, 0, -60, 59, -899, 899, -900, 900, 1, 3600};
  int zone_number = 0;
  for (const zone_case& zone : zones) {
    ::setenv("TZ", zone.zone, 1);
    ::tzset();
    // One directory, so that one listing converts every time in a row.
    const std::string dir = "Work/zone" + std::to_string(zone_number++);
    for (const int offset : offsets) {
      const std::string file = dir + "/T" + std::to_string(offset + 10000) + ".TXT";
      c_.write(file, "t");
      const timeval times[2] = {{zone.change + offset, 0}, {zone.change + offset, 0}};
      ASSERT_EQ(::utimes((c_ / file).c_str(), times), 0);
    }
    dos::dir_entry entry;
    int found = 0;
    for (dos::find_first((dir.substr(5) + "\\*.TXT").c_str(), dos::mask_all, entry); dos::dos_error == 0;
         dos::find_next(entry)) {
      const int offset = std::stoi(entry.name.c_str() + 1) - 10000;
      EXPECT_EQ(entry.time, expected_packed(zone.change + offset))
          << zone.zone << " at change " << offset << " s";
      ++found;
    }
    EXPECT_EQ(found, static_cast<int>(std::size(offsets)));
  }
  if (saved != nullptr) {
    ::setenv("TZ", saved_zone.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST_F(FindTest, NestedSearchesAreIndependent) {
  dos::dir_entry outer;
  dos::dir_entry inner;
  std::vector<std::string> seen;
  dos::find_first("*.*", dos::mask_directories, outer);
  while (dos::dos_error == 0) {
    std::string name(outer.name.c_str());
    seen.push_back(name);
    if (name == "sub") {
      dos::find_first("sub\\*.TXT", dos::mask_all, inner);
      while (dos::dos_error == 0) {
        seen.push_back("sub/" + std::string(inner.name.c_str()));
        dos::find_next(inner);
      }
    }
    dos::find_next(outer);
  }
  const std::vector<std::string> expected = {
      ".",   "..",           "A.TXT", "b.txt", "c.TXT", "linkfile", "My Long Notes.text", "ReadOnly.txt",
      "sub", "sub/inner.txt"};
  EXPECT_EQ(seen, expected);
}

TEST_F(FindTest, AnEntryGoingOutOfScopeFreesItsListing) {
  int first_slot = -1;
  for (int i = 0; i < 100; ++i) {
    dos::dir_entry entry;
    dos::find_first("*.*", dos::mask_all, entry);  // left unfinished
    ASSERT_EQ(dos::dos_error, 0);
    if (i == 0) first_slot = entry.search;
    EXPECT_EQ(entry.search, first_slot);  // the slot of the last one was free again
  }
}

// A directory of many long names (more than one block of packed names):
// every one listed once, whole, in name order.
TEST_F(FindTest, ManyLongNamesAllListedInOrder) {
  std::vector<std::string> expected;
  for (int i = 0; i < 600; ++i) {
    // 255 bytes, the longest host name, told apart near its end.
    std::string name(250, i % 2 == 0 ? 'n' : 'N');
    name += "-" + std::to_string(1000 + i);
    c_.write("Work/many/" + name, "");
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    // Folded ("n" and "N" the same), the number decides.
    return a.substr(251) < b.substr(251);
  });
  int end_code = 0;
  const std::vector<std::string> found = names(search("many\\*.*", dos::mask_all, end_code));
  EXPECT_EQ(end_code, 18);
  ASSERT_EQ(found.size(), expected.size() + 2);
  EXPECT_EQ(std::vector<std::string>(found.begin() + 2, found.end()), expected);
}

// Names that differ in case only, that are beginnings of one another, that
// share long beginnings or none, with bytes above 127: the listing gives
// them in the order of listing_order, each with its own size (some past
// 4 GiB).
TEST_F(FindTest, ManyNamesInListingOrderWithTheirSizes) {
  const std::string letters = "aAbB._z1\xe8";
  std::vector<std::pair<std::string, std::uint64_t>> expected;
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  const std::string shared[] = {"", "file-0", "ABCD", "abcdabcd"};
  while (expected.size() < 3000) {
    std::string name = shared[next(4)];
    const std::uint32_t length = 1 + next(11);
    for (std::uint32_t i = 0; i < length; ++i)
      name += letters[next(static_cast<std::uint32_t>(letters.size()))];
    if (name == "." || name == "..") continue;
    if (std::any_of(expected.begin(), expected.end(), [&name](const auto& e) { return e.first == name; }))
      continue;
    const std::uint64_t size = next(50) == 0 ? (std::uint64_t{1} << 32) + next(3) * 4096 : next(3);
    const std::string path = c_ / ("Work/mixed/" + name);
    if (expected.empty()) c_.make_dir("Work/mixed");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    expected.emplace_back(name, size);
  }
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return dos::host::listing_order(a.first, b.first); });
  std::vector<std::pair<std::string, std::uint64_t>> found;
  dos::dir_entry entry;
  dos::find_first("mixed\\*.*", dos::mask_all, entry);
  while (dos::dos_error == 0) {
    const std::string name(entry.name.data(), entry.name.size());
    if (name != "." && name != "..") found.emplace_back(name, entry.size);
    dos::find_next(entry);
  }
  EXPECT_EQ(found, expected);
}

// A second search of a directory shows what changed in it: a name another
// program made, and the size of a file this program wrote meanwhile.
TEST_F(FindTest, ASecondSearchShowsTheChanges) {
  c_.write("Work/kept/one.txt", "1");
  // An old directory time: a reading of it can be trusted later.
  const timeval old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimes((c_ / "Work/kept").c_str(), old_times), 0);
  auto sizes = [] {
    std::vector<std::string> out;
    dos::dir_entry entry;
    dos::find_first("kept\\*.*", dos::mask_all, entry);
    while (dos::dos_error == 0) {
      out.push_back(std::string(entry.name.c_str()) + "=" + std::to_string(entry.size));
      dos::find_next(entry);
    }
    return out;
  };
  EXPECT_EQ(sizes(), (std::vector<std::string>{".=0", "..=0", "one.txt=1"}));
  c_.write("Work/kept/two.txt", "22");
  EXPECT_EQ(sizes(), (std::vector<std::string>{".=0", "..=0", "one.txt=1", "two.txt=2"}));
  ASSERT_EQ(::utimes((c_ / "Work/kept").c_str(), old_times), 0);
  EXPECT_EQ(sizes(), (std::vector<std::string>{".=0", "..=0", "one.txt=1", "two.txt=2"}));
  dos::dos_handle handle = -1;
  ASSERT_EQ(dos::create_handle("kept\\one.txt", handle), 0);
  ASSERT_EQ(dos::write_handle(handle, "12345", 5), 0);
  EXPECT_EQ(sizes(), (std::vector<std::string>{".=0", "..=0", "one.txt=5", "two.txt=2"}));
  ASSERT_EQ(dos::write_handle(handle, "678", 3), 0);
  EXPECT_EQ(sizes(), (std::vector<std::string>{".=0", "..=0", "one.txt=8", "two.txt=2"}));
  ASSERT_EQ(dos::close_handle(handle), 0);
  EXPECT_EQ(sizes(), (std::vector<std::string>{".=0", "..=0", "one.txt=8", "two.txt=2"}));
}

}  // namespace
