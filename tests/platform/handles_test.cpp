// File handles and the presence test: DOS attributes enforced even for root,
// DOS error codes, cutting at the position.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test runs on its own temporary drive C: with the current directory in Work, so a bare name
// such as "notes.txt" means Work/notes.txt on the host. The tests act through the dos:: calls and
// then look at the host files through c_, which checks both sides of a call.
class HandlesTest : public ::testing::Test {
 protected:
  // The files and their modes must be in place before the start, since the program's current
  // directory is Work itself. A failed start ends the test here, before its body makes any dos::
  // call.
  void SetUp() override {
    c_.write("Work/notes.txt", "hello world");
    c_.write("Work/locked.txt", "keep me");
    ::chmod((c_ / "Work/locked.txt").c_str(), 0444);
    c_.make_dir("Work/sub");
    c_.make_dir("Work/closed");
    ::chmod((c_ / "Work/closed").c_str(), 0555);
    std::string error;
    ASSERT_TRUE(platformtest::start_headless("C=" + c_.path(), c_ / "Work", error)) << error;
  }
  // Opens, reads to the end and closes, so a test can compare a whole file in one line. The buffer
  // of 7 bytes is smaller than the files on purpose of the loop: "hello world" comes as 7 bytes,
  // then 4, then 0, which ends it. A read that fails also ends the loop and shows as a text that
  // is too short.
  std::string read_all(const char* name) {
    dos::dos_handle handle = -1;
    EXPECT_EQ(dos::open_read_handle(name, handle), 0) << name;
    std::string out;
    char buffer[7];
    std::size_t done = 0;
    while (dos::read_handle(handle, buffer, sizeof buffer, done) == 0 && done > 0) out.append(buffer, done);
    EXPECT_EQ(dos::close_handle(handle), 0);
    return out;
  }
  testsupport::temp_dir c_;
};

TEST_F(HandlesTest, CreateWriteReadBack) {
  dos::dos_handle handle = -1;
  ASSERT_EQ(dos::create_handle("ESTIRPAT.001", handle), 0);
  // The handle is used here as a host descriptor number, which is what lets fcntl look at its
  // flags.
  EXPECT_NE(::fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);  // started programs inherit nothing
  const std::string data(100000, 'z');
  EXPECT_EQ(dos::write_handle(handle, data.data(), data.size()), 0);
  EXPECT_EQ(dos::close_handle(handle), 0);
  // Looked at only after the close, because written bytes may stay pending until then.
  EXPECT_EQ(c_.read("Work/ESTIRPAT.001"), data);
  EXPECT_EQ(read_all("estirpat.001"), data);

  // An existing file is emptied; the name keeps the host's case.
  ASSERT_EQ(dos::create_handle("NOTES.TXT", handle), 0);
  // Three bytes over the eleven of "hello world": had the file not been emptied, "lo world" would
  // still follow them.
  EXPECT_EQ(dos::write_handle(handle, "new", 3), 0);
  EXPECT_EQ(dos::close_handle(handle), 0);
  EXPECT_EQ(c_.read("Work/notes.txt"), "new");
  // On a host that tells case apart, a second file under the DOS spelling would show here.
  EXPECT_FALSE(c_.exists("Work/NOTES.TXT"));
}

TEST_F(HandlesTest, SeekAndCutAtThePosition) {
  dos::dos_handle handle = -1;
  ASSERT_EQ(dos::open_read_handle("notes.txt", handle), 0);
  // The offset counts from the present position, here 0, so the next read starts at the "w".
  EXPECT_EQ(dos::seek_handle(handle, 6), 0);
  char buffer[16];
  std::size_t done = 0;
  EXPECT_EQ(dos::read_handle(handle, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "world");
  EXPECT_EQ(dos::read_handle(handle, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(done, 0u);  // the end of the file
  EXPECT_EQ(dos::close_handle(handle), 0);

  ASSERT_EQ(dos::create_handle("cut.txt", handle), 0);
  EXPECT_EQ(dos::write_handle(handle, "hello world", 11), 0);
  // The write left the position at 11; six back is 5, just after "hello".
  EXPECT_EQ(dos::seek_handle(handle, -6), 0);
  EXPECT_EQ(dos::write_handle(handle, nullptr, 0), 0);  // 0 bytes cut the file here
  EXPECT_EQ(dos::close_handle(handle), 0);
  EXPECT_EQ(c_.read("Work/cut.txt"), "hello");
}

// The read after a short one is answered from where that one ended; a
// file that grew shows at the read after, and a move back reads again.
TEST_F(HandlesTest, ReadsAfterTheEndOfAFileThatGrows) {
  dos::dos_handle handle = -1;
  ASSERT_EQ(dos::open_read_handle("notes.txt", handle), 0);
  char buffer[32];
  std::size_t done = 0;
  // Asks for 32 bytes and gets 11. This short read is what makes the next one report the end.
  EXPECT_EQ(dos::read_handle(handle, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "hello world");
  c_.write("Work/notes.txt", "hello world, again");
  EXPECT_EQ(dos::read_handle(handle, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(done, 0u);
  // The position stayed at 11 through the empty read, so the 7 bytes added since then arrive now,
  // and none is lost or repeated.
  EXPECT_EQ(dos::read_handle(handle, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), ", again");
  EXPECT_EQ(dos::read_handle(handle, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(done, 0u);
  // From 18, the end of the longer text, to 13, where "again" begins. The read before it gave 0
  // bytes, and the move makes the next one go to the file again.
  EXPECT_EQ(dos::seek_handle(handle, -5), 0);
  EXPECT_EQ(dos::read_handle(handle, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "again");
  EXPECT_EQ(dos::close_handle(handle), 0);
}

TEST_F(HandlesTest, ReadOnlyIsRefusedEvenForRoot) {
  dos::dos_handle handle = -1;
  EXPECT_EQ(dos::create_handle("LOCKED.TXT", handle), 5);
  EXPECT_EQ(c_.read("Work/locked.txt"), "keep me");
  EXPECT_EQ(read_all("locked.txt"), "keep me");  // reading is fine

  EXPECT_EQ(dos::create_handle("closed\\new.txt", handle), 5);  // a read-only directory takes no new file
  EXPECT_EQ(dos::create_new_handle("closed\\new.txt", handle), 5);
  EXPECT_FALSE(c_.exists("Work/closed/new.txt"));
}

TEST_F(HandlesTest, ErrorCodes) {
  dos::dos_handle handle = -1;
  // The codes are those of DOS: 2 file not found, 3 path not found, 5 access denied, 80 file
  // exists. A plain file used as a directory and a drive that is not there both count as a path
  // not found.
  const struct {
    const char* name;
    int read_code;
    int create_code;
    int create_new_code;
  } cases[] = {
      {"missing.txt", 2, 0, 0}, {"NODIR\\x.txt", 3, 3, 3}, {"sub", 5, 5, 80},      {"notes.txt", 0, 0, 80},
      {"NOTES.TXT", 0, 0, 80},  {"notes.txt\\x", 3, 3, 3}, {"Q:\\x.txt", 3, 3, 3},
  };
  for (const auto& c : cases) {
    int code = dos::open_read_handle(c.name, handle);
    EXPECT_EQ(code, c.read_code) << c.name;
    if (code == 0) {
      EXPECT_EQ(dos::close_handle(handle), 0);
    }
    // This must come before create_handle: "missing.txt" is absent for the read (2), made here (0)
    // and then emptied by the last call (0). The other way round, this call would find it and give
    // 80.
    code = dos::create_new_handle(c.name, handle);
    EXPECT_EQ(code, c.create_new_code) << c.name;
    if (code == 0) {
      EXPECT_EQ(dos::close_handle(handle), 0);
    }
    code = dos::create_handle(c.name, handle);
    EXPECT_EQ(code, c.create_code) << c.name;
    if (code == 0) {
      EXPECT_EQ(dos::close_handle(handle), 0);
    }
  }
  char byte = 0;
  std::size_t done = 0;
  // Number 1 is normally an open descriptor of the process, yet it is refused, as it did not come
  // from a dos:: open or create.
  EXPECT_EQ(dos::close_handle(1), 6);  // not a handle of this program
  EXPECT_EQ(dos::read_handle(-1, &byte, 1, done), 6);
  EXPECT_EQ(dos::write_handle(12345, &byte, 1), 6);
  ASSERT_EQ(dos::open_read_handle("notes.txt", handle), 0);
  EXPECT_EQ(dos::close_handle(handle), 0);
  EXPECT_EQ(dos::close_handle(handle), 6);
  EXPECT_EQ(dos::seek_handle(handle, 0), 6);
}

TEST_F(HandlesTest, PresenceTestJudgesByAttributes) {
  c_.write("Work/tool.exe", "x");
  ::chmod((c_ / "Work/tool.exe").c_str(), 0755);
  // A read-only file gives 5 here although open_read_handle reads it, so a 0 means more than that
  // the file exists.
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"TOOL.EXE", 0}, {"C:\\WORK\\TOOL.EXE", 0}, {"locked.txt", 5}, {"missing.exe", 2},
      {"sub", 5},      {"NODIR\\TOOL.EXE", 3},    {"", 2},
  };
  for (const auto& c : cases) {
    // A new variable for each name, so that the open flag of an earlier case cannot pass for the
    // result of this one.
    dos::dos_file file;
    dos::open_file(file, c.name);
    EXPECT_EQ(dos::io_result(), c.code) << c.name;
    EXPECT_EQ(file.open, c.code == 0) << c.name;
    if (file.open) {
      dos::close_file(file);
      EXPECT_EQ(dos::io_result(), 0);
    }
  }
  dos::dos_file never_opened;
  dos::close_file(never_opened);
  EXPECT_EQ(dos::io_result(), 6);
}

}  // namespace
