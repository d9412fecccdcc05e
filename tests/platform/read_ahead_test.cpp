// Read-ahead of a walk: a program that opens the files of a listing one
// after another reads what each file holds when it opens it, also when the
// file changed after the threads had read it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/dos.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string body(int number, std::size_t size) {
  std::string text = "file " + std::to_string(number) + ": ";
  while (text.size() < size) text += static_cast<char>('a' + text.size() % 26);
  text.resize(size);
  return text;
}

// Every block read by the program's own calls, in blocks of 33000 bytes.
std::string read_whole(const dos::bounded_string& name, int& open_code) {
  dos::dos_handle handle = -1;
  open_code = dos::open_read_handle(name, handle);
  if (open_code != 0) return {};
  std::string out;
  static char block[33000];
  std::size_t done = 0;
  while (dos::read_handle(handle, block, sizeof block, done) == 0 && done > 0) out.append(block, done);
  EXPECT_EQ(dos::close_handle(handle), 0);
  return out;
}

void same_times_as_before(const std::string& path, const struct stat& before) {
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ReadAheadTest : public ::testing::Test {
 protected:
  static constexpr int file_count = 40;
  void SetUp() override {
    for (int i = 0; i < file_count; ++i) {
      // Small files, and one past the first block the threads read.
      const std::size_t size = i == 12 ? 100000 : 200 + static_cast<std::size_t>(i) * 37;
      c_.write(name_of(i), body(i, size));
      expected_[i] = body(i, size);
    }
    std::string error;
    ASSERT_TRUE(platformtest::start_headless("C=" + c_.path(), c_ / "Work", error)) << error;
  }
  static std::string name_of(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "Work/F%02d.TXT", i);
    return name;
  }
  testsupport::temp_dir c_;
  std::map<int, std::string> expected_;
};

// Each case changes one file once the threads have read it, then the walk
// opens it: it reads what the file holds then, or fails as the open fails.
TEST_F(ReadAheadTest, AFileChangedAfterItWasReadAheadIsReadAfresh) {
  struct change {
    int file;
    const char* what;
    std::function<void(const std::string& path, std::string& expected)> make;
    int open_code = 0;
  };
  const std::vector<change> changes = {
      {5, "rewritten, another size",
       [](const std::string& path, std::string& expected) {
         expected = "shorter now";
         testsupport::write_file(path, expected);
       }},
      {6, "rewritten, the same size and times",
       [](const std::string& path, std::string& expected) {
         struct stat before {};
         ASSERT_EQ(::stat(path.c_str(), &before), 0);
         expected = std::string(expected.size(), 'X');
         testsupport::write_file(path, expected);
         same_times_as_before(path, before);
       }},
      {7, "replaced by another file of the same size and times",
       [](const std::string& path, std::string& expected) {
         struct stat before {};
         ASSERT_EQ(::stat(path.c_str(), &before), 0);
         expected = std::string(expected.size(), 'Y');
         testsupport::write_file(path + ".new", expected);
         same_times_as_before(path + ".new", before);
         ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
       }},
      {8, "removed",
       [](const std::string& path, std::string& expected) {
         ASSERT_EQ(::unlink(path.c_str()), 0);
         expected.clear();
       },
       dos::error_file_not_found},
      {10, "emptied",
       [](const std::string& path, std::string& expected) {
         ASSERT_EQ(::truncate(path.c_str(), 0), 0);
         expected.clear();
       }},
      {11, "grown",
       [](const std::string& path, std::string& expected) {
         expected += " and more";
         const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, " and more", 9), 9);
         ::close(fd);
       }},
      {12, "changed past the first block",
       [](const std::string& path, std::string& expected) {
         expected[90000] = '!';
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, "!", 1, 90000), 1);
         ::close(fd);
       }},
  };

  dos::dir_entry entry;
  dos::find_first("*.*", dos::mask_all, entry);
  int opened = 0;
  while (dos::dos_error == 0) {
    if ((entry.attribute & dos::attr_directory) == 0) {
      const int i = std::stoi(std::string(entry.name.data() + 1, 2));
      if (++opened == 2) {
        // The walk opens what it lists: the threads read the next files now.
        int code = -1;
        EXPECT_EQ(read_whole(entry.name, code), expected_[i]);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const change& c : changes) c.make(c_ / name_of(c.file), expected_[c.file]);
      } else {
        int expected_code = 0;
        for (const change& c : changes)
          if (c.file == i) expected_code = c.open_code;
        int code = -1;
        const std::string read = read_whole(entry.name, code);
        EXPECT_EQ(code, expected_code) << entry.name.c_str();
        EXPECT_EQ(read, expected_[i]) << entry.name.c_str();
      }
    }
    dos::find_next(entry);
  }
  EXPECT_EQ(dos::dos_error, dos::error_no_more_files);
  EXPECT_EQ(opened, file_count);
}

// A file read ahead and left as it was reads whole, in blocks that span the
// first block the threads read; reading it again, or after a move back,
// gives the same bytes.
TEST_F(ReadAheadTest, UnchangedFilesReadAsWithout) {
  for (int round = 0; round < 2; ++round) {
    dos::dir_entry entry;
    dos::find_first("F*.TXT", dos::mask_all, entry);
    int opened = 0;
    while (dos::dos_error == 0) {
      const int i = std::stoi(std::string(entry.name.data() + 1, 2));
      int code = -1;
      EXPECT_EQ(read_whole(entry.name, code), expected_[i]) << entry.name.c_str();
      EXPECT_EQ(code, 0);
      if (++opened == 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      dos::find_next(entry);
    }
    EXPECT_EQ(opened, file_count);
  }
  dos::dir_entry entry;
  dos::find_first("F*.TXT", dos::mask_all, entry);
  for (int i = 0; i < 12; ++i) dos::find_next(entry);
  dos::dos_handle handle = -1;
  ASSERT_EQ(dos::open_read_handle(entry.name, handle), 0);
  static char block[33000];
  std::size_t done = 0;
  ASSERT_EQ(dos::read_handle(handle, block, 40000 - 33000, done), 0);
  ASSERT_EQ(dos::seek_handle(handle, -100), 0);
  ASSERT_EQ(dos::read_handle(handle, block, sizeof block, done), 0);
  EXPECT_EQ(std::string(block, done), expected_[12].substr(6900, 33000));
  EXPECT_EQ(dos::close_handle(handle), 0);
}

}  // namespace
