// Ctrl-C while a large file is being cut: the program ends with 255 at once,
// and the extraction file being written keeps what it holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(VeskInterrupt, CtrlCDuringALargeFileEndsWith255) {
  testsupport::temp_dir dir;
  // A sparse file of 64 GiB: "AB" and then zeros, so the one extraction file
  // grows for as long as the search runs.
  dir.write("BIG.BIN", "AB");
  ASSERT_EQ(::truncate((dir / "BIG.BIN").c_str(), 64LL << 30), 0);
  dir.make_dir("out");
  const std::string program = testsupport::program_path("vesk");
  const std::string drives = "DOSHOST_DRIVES=C=" + dir.path();
  const std::string out_dir = dir / "out";

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    // A safety net: should the interruption fail, writing stops at 256 MiB.
    struct rlimit limit = {256L << 20, 256L << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (::chdir(out_dir.c_str()) != 0) ::_exit(120);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    char* const argv[] = {const_cast<char*>(program.c_str()),
                          const_cast<char*>("AB"),
                          const_cast<char*>("C:\\BIG.BIN"),
                          const_cast<char*>("-"),
                          const_cast<char*>("-"),
                          nullptr};
    char* const envp[] = {const_cast<char*>(drives.c_str()), const_cast<char*>("DOSHOST_CLOCK=virtual"),
                          const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"), nullptr};
    ::execve(program.c_str(), argv, envp);
    ::_exit(121);
  }

  // Wait until the extraction file has grown a little, then press Ctrl-C.
  const std::string extraction = out_dir + "/ESTIRPAT.001";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  struct stat info {};
  while (std::chrono::steady_clock::now() < deadline &&
         !(::stat(extraction.c_str(), &info) == 0 && info.st_size >= (1 << 20))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 255);

  ASSERT_EQ(::stat(extraction.c_str(), &info), 0);
  EXPECT_GE(info.st_size, 1 << 20);
  EXPECT_LT(info.st_size, 256L << 20);
  char head[4] = {};
  const int fd = ::open(extraction.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::read(fd, head, sizeof head), 4);
  ::close(fd);
  EXPECT_EQ(std::string(head, 4), std::string("AB\0\0", 4));
}

}  // namespace
