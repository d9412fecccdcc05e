// Read-ahead of a walk: a program that opens the files of a listing one
// after another reads what each file holds when it opens it, also when the
// file changed after the threads had read it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "platform/dos.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/dos_time.h"
#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"

namespace {

std::string body(int number, std::size_t size) {
  std::string text = "file " + std::to_string(number) + ": ";
  while (text.size() < size) text += static_cast<char>('a' + text.size() % 26);
  text.resize(size);
  return text;
}

// File i of a directory of the fixtures: F00.TXT, F01.TXT, ...
std::string numbered_file(const std::string& directory, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "/F%02d.TXT", i);
  return directory + name;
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
  static std::string name_of(int i) { return numbered_file("Work", i); }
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

// One look at the host's reports stands for every file read before it
// only until the program's thread has an exchange with the outside: whoever
// changed a file may have waited for that exchange. Each case walks a
// directory of its own (a change seen once has its whole listing read
// afresh): the walk opens two files of Work, so that the threads read
// ahead, and goes on into Work\B, which they list under a watch. Once they
// have read every file of B and an open has looked, the walk is handed the
// next file; that file is changed, the exchange made, and the file opened.
TEST(ReadAheadExchangeTest, AFileChangedBeforeAnExchangeWithTheOutsideIsReadAfresh) {
  struct exchange {
    const char* what;
    std::function<void(int key_writer)> make;
  };
  const std::vector<exchange> exchanges = {
      {"output that leaves",
       [](int) {
         const dos::bounded_string line(std::string(200, '-').c_str());
         for (int i = 0; i < 50; ++i) dos::write_text(line);
       }},
      {"a key typed",
       [](int key_writer) {
         ASSERT_EQ(::write(key_writer, "k", 1), 1);
         EXPECT_TRUE(dos::key_pressed());
         EXPECT_EQ(dos::read_key(), 'k');
       }},
      {"a file written and closed",
       [](int) {
         dos::dos_handle handle = -1;
         ASSERT_EQ(dos::create_handle("C:\\MADE.TXT", handle), 0);
         ASSERT_EQ(dos::write_handle(handle, "x", 1), 0);
         ASSERT_EQ(dos::close_handle(handle), 0);
       }},
      {"a name looked up",
       [](int) { EXPECT_EQ(dos::name_status("C:\\NONE.TXT"), dos::error_file_not_found); }},
      {"a wait", [](int) { dos::delay(1); }},
      {"another directory listed",
       [](int) {
         dos::dir_entry other;
         dos::find_first("C:\\*.*", dos::mask_all, other);
         EXPECT_EQ(dos::dos_error, 0);
       }},
  };
  constexpr int files = 8;
  // Each machine keeps its drive and descriptors until the next one starts.
  std::vector<std::unique_ptr<testsupport::temp_dir>> drives;
  std::vector<int> descriptors;
  for (const exchange& made : exchanges) {
    SCOPED_TRACE(made.what);
    const testsupport::temp_dir& c = *drives.emplace_back(std::make_unique<testsupport::temp_dir>());
    c.write("Work/A0.TXT", body(100, 300));
    c.write("Work/A1.TXT", body(101, 300));
    std::map<std::string, std::string> expected;
    for (int i = 0; i < files; ++i) {
      const std::string name = numbered_file("Work/B", i);
      c.write(name, body(i, 300 + static_cast<std::size_t>(i) * 50));
      expected[name.substr(7)] = body(i, 300 + static_cast<std::size_t>(i) * 50);
    }
    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);
    const int stream = ::open((c / "stream.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(stream, 0);
    descriptors.insert(descriptors.end(), {keys[0], keys[1], stream});
    dos::host::start_options options = testsupport::headless_options("C=" + c.path(), c / "Work");
    options.console.stream_fd = stream;
    options.console.key_fd = keys[0];
    options.console.virtual_clock = false;
    std::string error;
    ASSERT_TRUE(dos::host::start_machine(options, error)) << error;

    int code = -1;
    dos::dir_entry top;
    for (dos::find_first("A*.TXT", dos::mask_all, top); dos::dos_error == 0; dos::find_next(top))
      EXPECT_EQ(read_whole(top.name, code).substr(0, 9),
                "file 10" + std::string(top.name.c_str() + 1, 1) + ":");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // B is listed ahead meanwhile
    dos::dir_entry entry;
    dos::find_first("C:\\WORK\\B\\*.TXT", dos::mask_all, entry);
    int opened = 0;
    for (; dos::dos_error == 0; dos::find_next(entry)) {
      const std::string name = entry.name.c_str();
      if (++opened == 4) {
        expected[name] = "changed before " + std::string(made.what);
        testsupport::write_file(c / ("Work/B/" + name), expected[name]);
        made.make(keys[1]);
      }
      // Named from the root, as vesk names them: the way the layer remembers.
      EXPECT_EQ(read_whole(dos::bounded_string("C:\\WORK\\B\\") + entry.name, code), expected[name]) << name;
      EXPECT_EQ(code, 0) << name;
      if (opened == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(opened, files);
  }
  std::string error;
  EXPECT_TRUE(platformtest::start_headless("C=" + drives.front()->path(), drives.front()->path(), error));
  for (const int fd : descriptors) ::close(fd);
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

// A walk as vesk makes it: the files of Work\A, then those of Work\B. The
// threads list B and read its files while the walk is still in A; what
// changes in B after that shows in the walk's own listing and reads. The
// walk names its directories from the current one, or from the drive's
// root as vesk does (a way the layer remembers for the next file); it runs
// on every processor, or on two, where the one reading thread takes the
// status of the plain files it lists ahead from the files it opens.
class WalkAheadTest : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
 protected:
  static constexpr int file_count = 30;
  void SetUp() override {
    if (std::get<1>(GetParam())) {
      CPU_ZERO(&usable_);
      ASSERT_EQ(::sched_getaffinity(0, sizeof usable_, &usable_), 0);
      if (CPU_COUNT(&usable_) < 2) GTEST_SKIP() << "one processor: no read-ahead";
      cpu_set_t two;
      CPU_ZERO(&two);
      for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
        if (CPU_ISSET(cpu, &usable_)) CPU_SET(cpu, &two);
      }
      ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
      pinned_ = true;
    }
    for (int i = 0; i < 3; ++i) c_.write("Work/A/A" + std::to_string(i) + ".TXT", body(100 + i, 300));
    for (int i = 0; i < file_count; ++i) {
      const std::size_t size = i == 20 ? 100000 : 150 + static_cast<std::size_t>(i) * 41;
      c_.write(b_name(i), body(i, size));
      expected_[i] = body(i, size);
    }
    // Attributes and times a listing shows besides sizes.
    ASSERT_EQ(::chmod((c_ / b_name(7)).c_str(), 0444), 0);
    const timespec long_ago[2] = {{1049522828, 0}, {1049522828, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (c_ / b_name(8)).c_str(), long_ago, 0), 0);
    c_.make_dir("Other");
    std::string error;
    ASSERT_TRUE(platformtest::start_headless("C=" + c_.path(), c_ / "Work", error)) << error;
  }
  // The tests after this one, in the same process, run on every processor again.
  void TearDown() override {
    if (pinned_) {
      EXPECT_EQ(::sched_setaffinity(0, sizeof usable_, &usable_), 0);
    }
  }
  static std::string b_name(int i) { return numbered_file("Work/B", i); }
  // A directory of Work as the walk names it.
  static dos::bounded_string way_to(const char* directory) {
    return dos::bounded_string(std::get<0>(GetParam())) + directory + "\\";
  }
  // Lists Work, opens the files of A (so that the walk reads ahead), goes
  // on through Work, waits for the threads, then makes the changes.
  void walk_a_then(const std::function<void()>& changes) {
    dos::dir_entry top;
    dos::find_first("*.*", dos::mask_all, top);
    ASSERT_EQ(dos::dos_error, 0);
    dos::dir_entry entry;
    dos::find_first(way_to("A") + "*.*", dos::mask_all, entry);
    ASSERT_EQ(dos::dos_error, 0);
    while (dos::dos_error == 0) {
      if ((entry.attribute & dos::attr_directory) == 0) {
        int code = -1;
        read_whole(way_to("A") + entry.name, code);
        EXPECT_EQ(code, 0);
      }
      dos::find_next(entry);
    }
    // B is listed ahead meanwhile; the walk's next look at Work, as vesk
    // takes its subdirectories, lets the threads read B's files.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    do {
      dos::find_next(top);
    } while (dos::dos_error == 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    changes();
  }
  testsupport::temp_dir c_;
  std::map<int, std::string> expected_;
  cpu_set_t usable_{};  // the processors the test began with, when it runs on two
  bool pinned_ = false;
};

// Each file of B changed once the threads had read it: the walk reads
// what each file holds then. In the first round the threads list B too, and
// the changes come before the walk comes to B. In the second a file of B has
// a second name in another directory, where a watch of B sees no change,
// and the changes come once the walk has opened two files of B; that file
// is looked at when it is opened. In the third a file of another directory
// is mounted over a name of B (as containers mount single files), and
// changed there: the same again.
TEST_P(WalkAheadTest, FilesChangedAfterTheyWereReadAheadAreReadAfresh) {
  // The mount goes at the end, however the test ends, so that its
  // directory can go too.
  struct unmounted_at_end {
    std::string point;
    ~unmounted_at_end() {
      if (!point.empty()) ::umount2(point.c_str(), MNT_DETACH);
    }
  } mount;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round == 0   ? "B listed ahead"
                 : round == 1 ? "a second name outside B"
                              : "a file mounted in B");
    const char mark = 'X';
    const auto changes = [&] {
      struct stat before {};
      if (round == 2) {
        expected_[5] = std::string(expected_[5].size(), 'M');
        ASSERT_EQ(::stat((c_ / "Other/MOUNTED").c_str(), &before), 0);
        testsupport::write_file(c_ / "Other/MOUNTED", expected_[5]);
        same_times_as_before(c_ / "Other/MOUNTED", before);
        return;
      }
      if (round == 1) {
        // Through the second name alone: nothing in B reports a change.
        expected_[4] = std::string(expected_[4].size(), 'L');
        ASSERT_EQ(::stat((c_ / "Other/SECOND").c_str(), &before), 0);
        const int fd = ::open((c_ / "Other/SECOND").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, expected_[4].data(), expected_[4].size(), 0),
                  static_cast<ssize_t>(expected_[4].size()));
        ::close(fd);
        same_times_as_before(c_ / "Other/SECOND", before);
        return;
      }
      ASSERT_EQ(::stat((c_ / b_name(3)).c_str(), &before), 0);
      expected_[3] = std::string(expected_[3].size(), mark);  // the same size and times
      testsupport::write_file(c_ / b_name(3), expected_[3]);
      same_times_as_before(c_ / b_name(3), before);
      expected_[9] = "shorter";
      testsupport::write_file(c_ / b_name(9), expected_[9]);
      expected_[20][90000] = mark;  // past the first block
      const int big = ::open((c_ / b_name(20)).c_str(), O_WRONLY);
      ASSERT_GE(big, 0);
      ASSERT_EQ(::pwrite(big, &mark, 1, 90000), 1);
      ::close(big);
      expected_[25] = "another file in its place";
      testsupport::write_file(c_ / "Other/NEW", expected_[25]);
      ASSERT_EQ(::rename((c_ / "Other/NEW").c_str(), (c_ / b_name(25)).c_str()), 0);
    };
    if (round == 2) {
      // A mount of this test's own: the process has a namespace of its own.
      ASSERT_EQ(::unlink((c_ / "Other/SECOND").c_str()), 0);
      c_.write("Other/MOUNTED", std::string(expected_[5].size(), 'S'));
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount((c_ / "Other/MOUNTED").c_str(), (c_ / b_name(5)).c_str(), nullptr, MS_BIND, nullptr) != 0)
        break;
      mount.point = c_ / b_name(5);
      expected_[5] = std::string(expected_[5].size(), 'S');
      walk_a_then([] {});
    } else if (round == 1) {
      ASSERT_EQ(::link((c_ / b_name(4)).c_str(), (c_ / "Other/SECOND").c_str()), 0);
      walk_a_then([] {});
    } else {
      walk_a_then(changes);
    }
    dos::dir_entry entry;
    dos::find_first(way_to("B") + "*.*", dos::mask_all, entry);
    ASSERT_EQ(dos::dos_error, 0);
    int opened = 0;
    while (dos::dos_error == 0) {
      if ((entry.attribute & dos::attr_directory) == 0) {
        const int i = std::stoi(std::string(entry.name.data() + 1, 2));
        int code = -1;
        EXPECT_EQ(read_whole(way_to("B") + entry.name, code), expected_[i]) << entry.name.c_str();
        EXPECT_EQ(code, 0);
        if (++opened == 2 && round >= 1) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          changes();
        }
      }
      dos::find_next(entry);
    }
    EXPECT_EQ(opened, file_count);
  }
  if (mount.point.empty())
    GTEST_SKIP() << "no mount namespace here (CAP_SYS_ADMIN): the mounted file's round did not run";
}

// B changed once the threads had listed it: the walk's listing of B shows
// the directory as it is then, names, sizes, attributes and times. Left as
// it was, the listing the threads made is the walk's (on two processors,
// its plain files described as the thread opened them).
TEST_P(WalkAheadTest, ADirectoryChangedAfterItWasListedAheadIsListedAfresh) {
  struct change {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<change> changes = {
      {"nothing changed", [] {}},
      {"a file added", [&] { c_.write("Work/B/NEW.TXT", "new"); }},
      {"a file removed", [&] { ASSERT_EQ(::unlink((c_ / b_name(1)).c_str()), 0); }},
      {"a file grown", [&] { testsupport::write_file(c_ / b_name(2), std::string(5000, 'g')); }},
      {"a file made read-only", [&] { ASSERT_EQ(::chmod((c_ / b_name(3)).c_str(), 0444), 0); }},
      {"a file renamed",
       [&] { ASSERT_EQ(::rename((c_ / b_name(5)).c_str(), (c_ / "Work/B/G05.TXT").c_str()), 0); }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    walk_a_then(c.make);
    // What the host shows now, in the DOS view's terms.
    using described = std::tuple<std::uint32_t, bool, std::uint32_t>;  // size, read-only, time
    std::map<std::string, described> now;
    for (int i = 0; i < file_count + 1; ++i) {
      for (const std::string& name :
           {b_name(i), std::string("Work/B/NEW.TXT"), std::string("Work/B/G05.TXT")}) {
        struct stat info {};
        if (::stat((c_ / name).c_str(), &info) != 0) continue;
        now[name.substr(7)] = {static_cast<std::uint32_t>(info.st_size), (info.st_mode & S_IWUSR) == 0,
                               testsupport::expected_packed(info.st_mtime)};
      }
    }
    std::map<std::string, described> listed;
    dos::dir_entry entry;
    dos::find_first(way_to("B") + "*.*", dos::mask_all, entry);
    ASSERT_EQ(dos::dos_error, 0);
    while (dos::dos_error == 0) {
      if ((entry.attribute & dos::attr_directory) == 0)
        listed[entry.name.c_str()] = {static_cast<std::uint32_t>(entry.size),
                                      (entry.attribute & dos::attr_read_only) != 0, entry.time};
      dos::find_next(entry);
    }
    EXPECT_EQ(listed, now);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, WalkAheadTest,
                         ::testing::Combine(::testing::Values("", "C:\\Work\\"), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& way) {
                           return std::string(std::get<0>(way.param)[0] == '\0' ? "FromTheCurrentDirectory"
                                                                                : "FromTheRoot") +
                                  (std::get<1>(way.param) ? "OnTwoProcessors" : "");
                         });

}  // namespace
