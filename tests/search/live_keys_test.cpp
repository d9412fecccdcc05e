// Keys sent in answer to what vesk shows: off a terminal, with standard input
// a pipe that is still open, what vesk has shown reaches the reader while the
// walk goes on, so an Esc sent on seeing the first file stops it early.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(VeskLiveKeys, EscSentOnSeeingTheFirstFileStopsTheWalk) {
  testsupport::temp_dir dir;
  // 150 file lines fit the output buffer: held back, they would all come at
  // the end, after the walk. Each file is 16 MiB of a hole, quick to read.
  constexpr int files = 150;
  for (int i = 0; i < files; ++i) {
    const std::string name = "F" + std::to_string(1000 + i) + ".TXT";
    dir.write(name, "x");
    ASSERT_EQ(::truncate((dir / name).c_str(), 16L << 20), 0);
  }
  const std::string program = testsupport::program_path("vesk");
  const std::string drives = "DOSHOST_DRIVES=C=" + dir.path();
  int keys[2];
  int shown[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(shown, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    ::dup2(keys[0], 0);
    ::dup2(shown[1], 1);
    char* const argv[] = {const_cast<char*>(program.c_str()),
                          const_cast<char*>("needle"),
                          const_cast<char*>("*.TXT"),
                          const_cast<char*>("-"),
                          const_cast<char*>("/S"),
                          nullptr};
    char* const envp[] = {const_cast<char*>(drives.c_str()), const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"),
                          nullptr};
    ::execve(program.c_str(), argv, envp);
    ::_exit(121);
  }
  ::close(keys[0]);
  ::close(shown[1]);

  std::string output;
  bool sent = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{shown[0], POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(shown[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
    if (!sent && output.find(".TXT") != std::string::npos) {
      ASSERT_EQ(::write(keys[1], "\x1b", 1), 1);
      sent = true;
    }
  }
  ::close(keys[1]);
  ::close(shown[0]);
  int status = 0;
  if (std::chrono::steady_clock::now() >= deadline) ::kill(pid, SIGKILL);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(sent) << output;
  EXPECT_EQ(count_of(output, "Programma Interrotto!"), 1u) << output;
  EXPECT_LT(count_of(output, ".TXT - "), static_cast<std::size_t>(files / 2)) << output;
}

}  // namespace
