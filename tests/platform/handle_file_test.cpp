// The write-behind of file handles: whatever mix of writes, moves, cuts and
// reads a program makes, the file ends as if every call had gone straight to
// the disk; a write that fails is reported, at the latest by the close; the
// end of the program writes what is pending.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/dos.h"
#include "platform/host/drives/handle_file.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using dos::host::handle_file;
constexpr std::size_t block = handle_file::write_behind_size;

// The file as plain positioned writes leave it.
struct file_model {
  std::string bytes;
  std::size_t position = 0;

  void write(const std::string& data) {
    if (bytes.size() < position + data.size()) bytes.resize(position + data.size(), '\0');
    bytes.replace(position, data.size(), data);
    position += data.size();
  }
  void cut() { bytes.resize(position, '\0'); }
  std::string read(std::size_t count) {
    if (position >= bytes.size()) return "";
    std::string out = bytes.substr(position, count);
    position += out.size();
    return out;
  }
};

int new_file(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

TEST(HandleFile, EndsAsIfEveryCallWentStraightToTheDisk) {
  testsupport::temp_dir dir;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::minstd_rand random(seed);
    const std::string path = dir / ("f" + std::to_string(seed));
    const int fd = new_file(path);
    ASSERT_GE(fd, 0);
    handle_file file(fd, true, 0);
    file_model model;
    // Sizes around the program's buffers and the block, and small ones.
    const std::size_t sizes[] = {1, 7, 255, 22000, 33000, block - 1, block, block + 1, 3 * block + 5};
    for (int step = 0; step < 300; ++step) {
      const auto choice = random() % 10;
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
      if (choice < 5) {
        std::string data(sizes[random() % std::size(sizes)], '\0');
        for (char& c : data) c = static_cast<char>('a' + random() % 26);
        ASSERT_EQ(file.write(data.data(), data.size()), 0);
        model.write(data);
      } else if (choice < 7) {
        // Back a little (the cut of an occurrence), or forward past the end.
        const std::int64_t offset = static_cast<std::int64_t>(random() % 300) - 200;
        if (static_cast<std::int64_t>(model.position) + offset < 0) {
          EXPECT_NE(file.seek(offset), 0);  // never before the start
        } else {
          ASSERT_EQ(file.seek(offset), 0);
          model.position = static_cast<std::size_t>(static_cast<std::int64_t>(model.position) + offset);
        }
      } else if (choice < 9) {
        ASSERT_EQ(file.cut(), 0);
        model.cut();
      } else {
        std::string got(40000, '\0');
        std::size_t done = 0;
        ASSERT_EQ(file.read(got.data(), got.size(), done), 0);
        got.resize(done);
        ASSERT_EQ(got, model.read(40000));
      }
    }
    ASSERT_EQ(file.close(), 0);
    const std::string on_disk = testsupport::read_file(path);
    ASSERT_EQ(on_disk.size(), model.bytes.size()) << "seed " << seed;
    ASSERT_TRUE(on_disk == model.bytes) << "seed " << seed;
  }
}

// Runs body with the file size limit set to limit bytes, SIGXFSZ ignored.
template <typename Body>
void under_file_size_limit(rlim_t limit, Body body) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = limit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  body();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
}

TEST(HandleFile, AFailedWriteIsReportedAndWhatFitStays) {
  testsupport::temp_dir dir;
  const std::string data(22000, 'w');
  struct {
    const char* name;
    std::size_t writes;  // of 22000 bytes each
    bool flushed_elsewhere;
  } cases[] = {
      {"failure while the block fills", block / 22000 + 2, false},  // more than one block
      {"failure at the close", 2, false},                           // less than one block
      {"failure while flushing for another call", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    const int fd = new_file(path);
    ASSERT_GE(fd, 0);
    int first_failure = 0;
    int close_code = 0;
    under_file_size_limit(30000, [&] {
      handle_file file(fd, true, 0);
      for (std::size_t i = 0; i < c.writes && first_failure == 0; ++i) {
        first_failure = file.write(data.data(), data.size());
      }
      if (c.flushed_elsewhere) file.flush_now();
      close_code = file.close();
    });
    if (c.writes * data.size() > block) {
      EXPECT_NE(first_failure, 0);  // the write that filled the block
    } else {
      EXPECT_EQ(first_failure, 0);
      EXPECT_NE(close_code, 0);  // told by the close, never lost
    }
    EXPECT_EQ(testsupport::read_file(path), std::string(30000, 'w'));
  }
}

TEST(HandleFile, ReadingOnlyHandleRefusesWrites) {
  testsupport::temp_dir dir;
  dir.write("r.txt", "read me");
  const int fd = ::open((dir / "r.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  handle_file file(fd, false, 7);
  EXPECT_EQ(file.write("x", 1), dos::error_access_denied);
  EXPECT_EQ(file.cut(), dos::error_access_denied);
  char buffer[16];
  std::size_t done = 0;
  EXPECT_EQ(file.read(buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "read me");
  EXPECT_EQ(file.close(), 0);
}

class PendingWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platformtest::start_headless("C=" + c_.path(), c_.path(), error)) << error;
  }
  testsupport::temp_dir c_;
};

TEST_F(PendingWritesTest, OtherCallsSeeWhatWasWrittenSoFar) {
  dos::dos_handle writer = -1;
  ASSERT_EQ(dos::create_handle("LOG.TXT", writer), 0);
  ASSERT_EQ(dos::write_handle(writer, "first line", 10), 0);

  // Opening the file again reads what was written.
  dos::dos_handle reader = -1;
  ASSERT_EQ(dos::open_read_handle("LOG.TXT", reader), 0);
  char buffer[32];
  std::size_t done = 0;
  EXPECT_EQ(dos::read_handle(reader, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "first line");
  EXPECT_EQ(dos::close_handle(reader), 0);

  // A directory search gives the size written.
  ASSERT_EQ(dos::write_handle(writer, " and more", 9), 0);
  dos::dir_entry entry;
  dos::find_first("LOG.TXT", 0, entry);
  ASSERT_EQ(dos::dos_error, 0);
  EXPECT_EQ(entry.size, 19u);
  EXPECT_EQ(dos::close_handle(writer), 0);
}

TEST(PendingWrites, TheEndOfTheProgramWritesThem) {
  testsupport::temp_dir c;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string error;
    if (!platformtest::start_headless("C=" + c.path(), c.path(), error)) ::_exit(120);
    dos::dos_handle handle = -1;
    if (dos::create_handle("KEPT.TXT", handle) != 0) ::_exit(121);
    const std::string data(50000, 'k');
    if (dos::write_handle(handle, data.data(), data.size()) != 0) ::_exit(122);
    dos::exit_program(7);  // with the handle still open
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(c.read("KEPT.TXT"), std::string(50000, 'k'));
}

}  // namespace
