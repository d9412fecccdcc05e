// The runners under Ctrl-C, SIGTERM and SIGHUP while a command runs: the
// command gets the signal first; a command ended by Ctrl-C ends the run, one
// that catches it leaves the run going; SIGTERM and SIGHUP end the run with
// 255 and leave no process of it behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/runners/runner_fixture.h"
#include "tests/support/run_program.h"

namespace {

using runnertest::RunnerTest;
using strings = std::vector<std::string>;
using clock_type = std::chrono::steady_clock;

// A runner started in a session of its own (so it leads its process group,
// as a job on a terminal does), output into files.
struct started_program {
  pid_t pid = -1;
  std::string output_file;
};

class InterruptTest : public RunnerTest {
 protected:
  // The tree work/{a,b,c} and the command bin/step on PATH.
  void SetUp() override { make_dirs({"work/a", "work/b", "work/c", "bin"}); }

  void command(const std::string& body) const { write("bin/step", "#!/bin/sh\n" + body, 0755); }

  // With the default interpreter: drive C is the host root, so that doscmd beside the runner lies on it.
  started_program start(const std::string& program, const strings& arguments, bool root_drive = false) const {
    started_program started;
    started.output_file = at("output.txt");
    auto o = options(arguments, "work", at("bin") + ":/usr/bin:/bin");
    if (root_drive) o.env.erase("DOSHOST_DRIVES");
    std::vector<std::string> env_strings;
    for (const auto& [key, value] : o.env) env_strings.push_back(key + "=" + value);
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(keep)) env_strings.push_back(std::string(keep) + "=" + value);
    }
    std::vector<char*> envp = testsupport::exec_list(env_strings);
    const std::string path = testsupport::program_path(program);
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = testsupport::exec_list(args);
    const std::string cwd = o.cwd;
    started.pid = ::fork();
    if (started.pid == 0) {
      ::setsid();
      const int null_fd = ::open("/dev/null", O_RDONLY);
      const int out_fd = ::open(started.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(null_fd, 0);
      ::dup2(out_fd, 1);
      ::dup2(out_fd, 2);
      if (::chdir(cwd.c_str()) != 0) ::_exit(120);
      ::signal(SIGINT, SIG_DFL);
      ::execve(path.c_str(), argv.data(), envp.data());
      ::_exit(121);
    }
    return started;
  }

  // Waits until the log holds at least count lines that begin with word.
  bool wait_for_lines(const std::string& word, std::size_t count) const {
    const auto deadline = clock_type::now() + std::chrono::seconds(30);
    while (clock_type::now() < deadline) {
      if (lines_with(word) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::size_t lines_with(const std::string& word) const {
    std::ifstream in(at("probe.log"));
    std::size_t found = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(word, 0) == 0) ++found;
    }
    return found;
  }

  // The exit code, 128+N for a signal, -1 when the runner did not end in a
  // generous bound (then it is killed with its group).
  static int finish(const started_program& started) {
    const auto deadline = clock_type::now() + std::chrono::seconds(30);
    int status = 0;
    while (clock_type::now() < deadline) {
      const pid_t done = ::waitpid(started.pid, &status, WNOHANG);
      if (done == started.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-started.pid, SIGKILL);
    ::waitpid(started.pid, &status, 0);
    return -1;
  }

  // A process's stat line; empty once it is gone (it may end between the
  // open and the read, which then fails).
  static std::string process_stat(const std::string& pid) {
    const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char line[1024];
    const ssize_t got = ::read(fd, line, sizeof line);
    ::close(fd);
    return got > 0 ? std::string(line, static_cast<std::size_t>(got)) : "";
  }

  // Waits until a sleep runs in the process group (the command has reached it).
  static bool sleep_runs_in(pid_t group) {
    const auto deadline = clock_type::now() + std::chrono::seconds(30);
    while (clock_type::now() < deadline) {
      std::error_code failed;
      for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = process_stat(name);
        const std::size_t open = text.find('(');
        const std::size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        pid_t process_group = 0;
        rest >> state >> parent >> process_group;
        if (text.substr(open + 1, close - open - 1) == "sleep" && process_group == group) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // True once pid names no process (or only one that has ended).
  static bool gone(pid_t pid) {
    const auto deadline = clock_type::now() + std::chrono::seconds(10);
    while (clock_type::now() < deadline) {
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      const std::string text = process_stat(std::to_string(pid));
      const std::size_t close = text.rfind(')');
      if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    return false;
  }
};

TEST_F(InterruptTest, CtrlCEndsTheRunWhenItEndsTheCommand) {
  // Ctrl-C on a terminal reaches the whole foreground group: runner and command.
  const struct {
    std::string program;
    strings arguments;
    std::string body;
    int exit_code;
    std::size_t starts;  // of the four directories (or the one drive)
    bool root_drive = false;
  } cases[] = {
      // The command is ended by Ctrl-C: the runner ends right after it.
      {"Tarvek", {"step"}, "echo start >> \"$PROBE_LOG\"\nsleep 30\n", 255, 1},
      // A shell line, through doscmd: the shell is ended by Ctrl-C along with its sleep.
      {"Tarvek", {"echo start >> $PROBE_LOG; sleep 30; echo after >> $PROBE_LOG"}, "", 255, 1, true},
      {"Orvantel", {"step"}, "echo start >> \"$PROBE_LOG\"\nsleep 30\n", 255, 1},
      // The command catches it and goes on: so does the runner.
      {"Tarvek",
       {"step"},
       "trap 'echo caught >> \"$PROBE_LOG\"' INT\necho start >> \"$PROBE_LOG\"\n"
       "[ -e \"$PROBE_LOG.once\" ] || { : > \"$PROBE_LOG.once\"; sleep 30; }\nexit 0\n",
       0,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.body);
    write("probe.log", "");
    ::unlink(at("probe.log.once").c_str());
    command(c.body);
    const started_program started = start(c.program, c.arguments, c.root_drive);
    ASSERT_TRUE(wait_for_lines("start", 1));
    ASSERT_TRUE(sleep_runs_in(started.pid));
    ASSERT_EQ(::kill(-started.pid, SIGINT), 0);
    EXPECT_EQ(finish(started), c.exit_code);
    const std::string output = testsupport::read_file(started.output_file);
    if (c.exit_code == 255) {
      EXPECT_EQ(output.substr(output.size() - 4), "^C\r\n") << output;
      EXPECT_EQ(lines_with("start"), c.starts);
      EXPECT_EQ(lines_with("after"), 0U);
    } else {
      EXPECT_EQ(lines_with("start"), c.starts);
      EXPECT_EQ(lines_with("caught"), 1U);
      EXPECT_NE(output.find("4 DIRETTORI USATI."), std::string::npos) << output;
    }
  }
}

TEST_F(InterruptTest, TermAndHangupEndTheRunAndEverythingItStarted) {
  const struct {
    int number;
    bool to_group;       // as a terminal or a service manager sends it; else to the runner alone
    bool command_stays;  // the command and what it started ignore the signal
    std::string program = "Tarvek";
  } cases[] = {
      {SIGTERM, true, false}, {SIGTERM, false, false}, {SIGHUP, true, false},
      {SIGHUP, false, false}, {SIGTERM, false, true},  {SIGHUP, false, true, "Orvantel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + ": " + std::to_string(c.number) +
                 (c.to_group ? " to the group" : " to the runner") +
                 (c.command_stays ? ", ignored by the command" : ""));
    write("probe.log", "");
    // A shell that waits for a sleep of its own: the sleep is a grandchild of the runner.
    command(std::string(c.command_stays ? "trap '' TERM HUP\n" : "") +
            "sleep 300 &\necho \"start $!\" >> \"$PROBE_LOG\"\nwait $!\necho after >> \"$PROBE_LOG\"\n");
    const started_program started = start(c.program, {"step"});
    ASSERT_TRUE(wait_for_lines("start", 1));
    std::ifstream in(at("probe.log"));
    std::string word;
    pid_t sleeper = 0;
    in >> word >> sleeper;
    ASSERT_GT(sleeper, 0);
    ASSERT_EQ(::kill(c.to_group ? -started.pid : started.pid, c.number), 0);
    EXPECT_EQ(finish(started), 255);
    EXPECT_TRUE(gone(sleeper));
    EXPECT_EQ(lines_with("start"), 1U);  // no further directory
    EXPECT_EQ(lines_with("after"), 0U);
    // Nothing of the run is left in its process group either.
    EXPECT_TRUE(::kill(-started.pid, 0) != 0 && errno == ESRCH);
  }
}

// Started with SIGHUP ignored (nohup) or SIGINT ignored (the background of a
// script), a runner keeps them ignored, and so do the commands it starts.
TEST_F(InterruptTest, SignalsIgnoredAtStartStayIgnored) {
  command(
      "grep '^SigIgn' /proc/$$/status >> \"$PROBE_LOG\"\n"
      "kill -HUP $PPID; kill -INT $PPID\n"
      "echo done >> \"$PROBE_LOG\"\n");
  auto o = options({"step"}, "work", at("bin") + ":/usr/bin:/bin");
  o.ignored_signals = {SIGHUP, SIGINT};
  const auto result = run("Tarvek", o);
  EXPECT_EQ(result.exit_code, 0) << result.output << result.errors;
  EXPECT_EQ(lines_with("done"), 4U) << result.output;  // every directory of the walk
  std::ifstream in(at("probe.log"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SigIgn:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(mask & 3U, 3U) << line;  // bit 0 SIGHUP, bit 1 SIGINT
  }
}

}  // namespace
