// The console on a real terminal (a pseudo-terminal): raw mode with signals
// on while keys are read, the terminal given back as it was at a normal end
// and after Ctrl-C at a key wait, key sequences, the cursor report, and
// console output that stays on the terminal when standard output is
// redirected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/screen_snapshot.h"
#include "tests/support/temp_dir.h"

namespace {

struct pty_step {
  std::string when;  // once this has appeared in the output (after the last step's)
  std::string send;  // these bytes are typed
  int rows = 0;      // and, when not 0, the terminal takes this size first
  int columns = 0;
  bool when_raw = false;  // and only once the terminal is in raw mode
  int signal = 0;         // and, when not 0, this signal is sent to the program
  int delay_ms = 0;       // and after this many milliseconds more
  bool hang_up = false;   // and then the terminal goes away (its master is closed)
};

enum class job_control { none, foreground, background };

struct pty_run {
  int exit_code = -1;
  std::string output;
  termios before{};
  termios after{};
  termios while_waiting{};
  bool saw_waiting = false;
  long ms_after_last_step = -1;  // from the last step until the end (-1: never ended)
  bool ever_raw = false;         // the terminal was seen out of line mode while it ran
};

// What the harness answers to every cursor position request, unless
// cursor_answers has an answer for it (the first for the first request, ...).
std::string cursor_answer;
std::vector<std::string> cursor_answers;

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void say(const std::string& text) {
  ssize_t ignored = ::write(1, text.data(), text.size());
  (void)ignored;
}

// The job-control shell of run_in_pty; never returns.
[[noreturn]] void run_as_job(const std::string& program, std::vector<char*>& argv, std::vector<char*>& envp,
                             bool in_front) {
  ::signal(SIGTTOU, SIG_IGN);
  // The shell outlives a hang-up, to tell how its job ended.
  ::signal(SIGHUP, SIG_IGN);
  pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    if (in_front) ::tcsetpgrp(0, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(122);
  }
  ::setpgid(job, job);
  if (!in_front) {
    char line[16];
    ssize_t ignored = ::read(0, line, sizeof line);
    (void)ignored;
  }
  ::tcsetpgrp(0, job);
  int status = 0;
  while (::waitpid(job, &status, WUNTRACED) == job) {
    if (!WIFSTOPPED(status)) break;
    termios mode{};
    ::tcgetattr(0, &mode);
    say("[stopped " + std::to_string((mode.c_lflag & ICANON) != 0 ? 1 : 0) + "]");
    ::tcsetpgrp(0, job);
    ::kill(job, SIGCONT);
    say("[continued]");
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Runs the probe on a fresh pseudo-terminal in cooked mode, types the steps,
// answers every cursor position request with cursor_answer (row 5, column 1
// unless a test says otherwise).
// With a job, a small shell stands between: the probe runs as its job, in
// the foreground, or in the background until a line is typed to the shell;
// when the job stops, the shell writes "[stopped N]" (N: 1 when the terminal
// is back in line mode), brings it to the front again, continues it and
// writes "[continued]".
// program is the probe unless given.
pty_run run_in_pty(const std::vector<std::string>& arguments, const std::vector<pty_step>& steps,
                   const std::vector<std::string>& extra_env, const std::string& cwd,
                   const std::string& stdout_file = "", job_control job = job_control::none,
                   std::string program = "", int columns = 80) {
  pty_run run;
  // The mode a new terminal has, so that "as it was" is known exactly.
  int probe_master = -1;
  int probe_slave = -1;
  if (::openpty(&probe_master, &probe_slave, nullptr, nullptr, nullptr) != 0) return run;
  ::tcgetattr(probe_slave, &run.before);
  ::close(probe_master);
  ::close(probe_slave);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  if (program.empty()) program = testsupport::program_path("dosprobe");
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  // The extra settings win over the defaults.
  // (A shell keeps the last of two settings of a name, so none is doubled.)
  std::vector<std::string> env_strings = extra_env;
  auto add_default = [&env_strings](const std::string& setting) {
    std::string name = setting.substr(0, setting.find('=') + 1);
    for (const std::string& given : env_strings) {
      if (given.rfind(name, 0) == 0) return;
    }
    env_strings.push_back(setting);
  };
  for (const char* fixed : {"PATH=/usr/bin:/bin", "TERM=xterm", "LESSHISTFILE=-"}) add_default(fixed);
  add_default("DOSHOST_DRIVES=C=" + cwd);
  std::vector<char*> argv = testsupport::exec_list(argv_strings);
  std::vector<char*> envp = testsupport::exec_list(env_strings);

  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, &run.before, &size);
  if (child < 0) return run;
  if (child == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    if (!stdout_file.empty()) {
      int fd = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(121);
      ::dup2(fd, 1);
      ::close(fd);
    }
    if (job != job_control::none) run_as_job(program, argv, envp, job == job_control::foreground);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(122);
  }
  std::size_t next_step = 0;
  std::size_t searched_from = 0;
  std::size_t answered = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto last_step_at = std::chrono::steady_clock::now();
  int status = 0;
  bool exited = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (master < 0) {
      // Hung up: only the end is awaited.
      if (::waitpid(child, &status, WNOHANG) == child) {
        exited = true;
        run.ms_after_last_step = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - last_step_at)
                                                       .count());
        break;
      }
      ::poll(nullptr, 0, 20);
      continue;
    }
    termios now_mode{};
    if (!exited && ::tcgetattr(master, &now_mode) == 0 && (now_mode.c_lflag & ICANON) == 0)
      run.ever_raw = true;
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 50) > 0) {
      char buffer[4096];
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0 && exited) break;  // EIO once the terminal is closed
    } else if (exited) {
      break;
    }
    std::size_t at = 0;
    std::size_t requests = 0;
    while ((at = run.output.find("\x1b[6n", at)) != std::string::npos) {
      ++requests;
      at += 4;
    }
    for (; answered < requests; ++answered) {
      const std::string& answer = answered < cursor_answers.size() ? cursor_answers[answered] : cursor_answer;
      ssize_t ignored = ::write(master, answer.data(), answer.size());
      (void)ignored;
    }
    if (next_step < steps.size()) {
      std::size_t found = run.output.find(steps[next_step].when, searched_from);
      if (found != std::string::npos) {
        if (next_step == 0) {
          run.saw_waiting = ::tcgetattr(master, &run.while_waiting) == 0;
        }
        if (steps[next_step].when_raw) {
          termios now{};
          if (::tcgetattr(master, &now) != 0 || (now.c_lflag & ICANON) != 0) continue;
        }
        searched_from = found + steps[next_step].when.size();
        if (steps[next_step].rows > 0) {
          winsize resized{};
          resized.ws_row = static_cast<unsigned short>(steps[next_step].rows);
          resized.ws_col = static_cast<unsigned short>(steps[next_step].columns);
          ::ioctl(master, TIOCSWINSZ, &resized);
        }
        if (steps[next_step].delay_ms > 0) {
          ::poll(nullptr, 0, steps[next_step].delay_ms);
        }
        if (steps[next_step].signal != 0) ::kill(child, steps[next_step].signal);
        const std::string& send = steps[next_step].send;
        ssize_t ignored = ::write(master, send.data(), send.size());
        (void)ignored;
        if (steps[next_step].hang_up) {
          ::tcgetattr(master, &run.after);
          ::close(master);
          master = -1;
        }
        ++next_step;
        last_step_at = std::chrono::steady_clock::now();
      }
    }
    if (!exited && ::waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      run.ms_after_last_step = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - last_step_at)
                                                     .count());
    }
  }
  if (!exited) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    run.exit_code = -1;
  } else {
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (master >= 0) {
    ::tcgetattr(master, &run.after);
    ::close(master);
  }
  return run;
}

// What a terminal of rows x columns shows after output, as xterm does it:
// a character written in the last column leaves the cursor there until the
// next one, which wraps. The renderer must never make it wrap, nor send a
// backspace in that state (terminals differ on where it goes).
struct emulated_terminal {
  int rows;
  int columns;
  std::vector<std::u32string> cells;
  int row = 0;
  int column = 0;
  bool wrap_pending = false;
  bool wrapped = false;    // the terminal wrapped a row by itself
  bool ambiguous = false;  // a backspace came at the right margin

  emulated_terminal(int r, int c)
      : rows(r),
        columns(c),
        cells(static_cast<std::size_t>(r), std::u32string(static_cast<std::size_t>(c), U' ')) {}

  void line_feed() {
    if (++row < rows) return;
    row = rows - 1;
    cells.erase(cells.begin());
    cells.emplace_back(static_cast<std::size_t>(columns), U' ');
  }
  void put(char32_t ch) {
    if (wrap_pending) {
      wrapped = true;
      wrap_pending = false;
      column = 0;
      line_feed();
    }
    cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = ch;
    if (column == columns - 1) {
      wrap_pending = true;
    } else {
      ++column;
    }
  }
  void csi(const std::string& parameters, char final) {
    std::vector<int> numbers;
    std::size_t at = 0;
    while (at <= parameters.size()) {
      std::size_t end = parameters.find(';', at);
      if (end == std::string::npos) end = parameters.size();
      const std::string part = parameters.substr(at, end - at);
      numbers.push_back(part.empty() || part[0] == '?' ? 0 : std::stoi(part));
      at = end + 1;
    }
    auto number = [&numbers](std::size_t i, int fallback) {
      return i < numbers.size() && numbers[i] > 0 ? numbers[i] : fallback;
    };
    wrap_pending = false;
    switch (final) {
      case 'G':
        column = std::min(number(0, 1), columns) - 1;
        break;
      case 'H':
        row = std::min(number(0, 1), rows) - 1;
        column = std::min(number(1, 1), columns) - 1;
        break;
      case 'A':
        row = std::max(row - number(0, 1), 0);
        break;
      case 'D':
        column = std::max(column - number(0, 1), 0);
        break;
      case 'K':
        for (int c = column; c < columns; ++c)
          cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = U' ';
        break;
      case 'J':
        for (auto& line : cells) line.assign(static_cast<std::size_t>(columns), U' ');
        break;
      default:
        break;  // colours, questions
    }
  }
  void feed(const std::string& output) {
    for (std::size_t at = 0; at < output.size();) {
      const auto byte = static_cast<unsigned char>(output[at]);
      if (byte == 0x1b && at + 1 < output.size() && output[at + 1] == '[') {
        std::size_t end = at + 2;
        while (end < output.size() && (output[end] < 0x40 || output[end] > 0x7e)) ++end;
        if (end < output.size()) csi(output.substr(at + 2, end - at - 2), output[end]);
        at = end + 1;
        continue;
      }
      ++at;
      if (byte == '\r') {
        column = 0;
        wrap_pending = false;
      } else if (byte == '\n') {
        wrap_pending = false;
        line_feed();
      } else if (byte == '\b') {
        if (wrap_pending) ambiguous = true;
        wrap_pending = false;
        column = std::max(column - 1, 0);
      } else if (byte >= 32) {
        char32_t ch = byte;
        int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        ch = more == 3 ? byte & 0x07 : more == 2 ? byte & 0x0F : more == 1 ? byte & 0x1F : byte;
        for (; more > 0 && at < output.size(); --more)
          ch = (ch << 6) | (static_cast<unsigned char>(output[at++]) & 0x3F);
        put(ch);
      }
    }
  }
  // A row as UTF-8, trailing blanks removed.
  std::string text(int r) const {
    std::u32string line = cells[static_cast<std::size_t>(r)];
    while (!line.empty() && line.back() == U' ') line.pop_back();
    std::string out;
    for (char32_t ch : line) {
      if (ch < 0x80) {
        out += static_cast<char>(ch);
      } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
      }
    }
    return out;
  }
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      GTEST_SKIP() << "this machine gives no pseudo-terminals";
    }
    ::close(master);
    ::close(slave);
    cursor_answer = "\x1b[5;1R";
    cursor_answers.clear();
  }
  // vesk searching 64 GiB of holes (long on any machine), with Ctrl-C typed
  // once the file's line shows.
  void ctrl_c_during_a_long_search(pty_run& run) {
    const int fd = ::open((dir_ / "BIG.BIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64LL << 30), 0);
    ::close(fd);
    run = run_in_pty({"Fattura", "BIG.BIN", "-", "-"}, {{"- BIG.BIN", "\x03"}}, {}, dir_.path(), "",
                     job_control::none, testsupport::program_path("vesk"));
  }
  testsupport::temp_dir dir_;
};

TEST_F(TerminalTest, RawModeWithSignalsWhileWaitingAndRestoredAtTheEnd) {
  pty_run run = run_in_pty({"wait"}, {{"ready>", "x"}}, {}, dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(run.saw_waiting);
  EXPECT_EQ(run.while_waiting.c_lflag & ICANON, 0u);
  EXPECT_EQ(run.while_waiting.c_lflag & ECHO, 0u);
  EXPECT_NE(run.while_waiting.c_lflag & ISIG, 0u);
  EXPECT_TRUE(same_mode(run.before, run.after));
  EXPECT_NE(run.output.find("got 120"), std::string::npos) << run.output;
  // The prompt is in light red on the terminal's own background, and the
  // colours are given back.
  EXPECT_NE(run.output.find("\x1b[0;91mready>"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\x1b[0mgot"), std::string::npos) << run.output;
}

TEST_F(TerminalTest, CtrlCAtAKeyWaitEndsWith255AndRestoresTheTerminal) {
  pty_run run = run_in_pty({"wait"}, {{"ready>", "\x03"}}, {}, dir_.path());
  EXPECT_EQ(run.exit_code, 255) << run.output;
  ASSERT_TRUE(run.saw_waiting);
  EXPECT_TRUE(same_mode(run.before, run.after));
  // The terminal itself may turn the line end's LF into CR LF.
  std::size_t caret = run.output.find("^C\r");
  ASSERT_NE(caret, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("got"), std::string::npos);
  EXPECT_NE(run.output.find("\x1b[0m", caret), std::string::npos) << run.output;
}

TEST_F(TerminalTest, TerminateAndHangUpAtAKeyWaitRestoreTheTerminal) {
  for (int number : {SIGTERM, SIGHUP}) {
    pty_step end{"ready>", ""};
    end.signal = number;
    pty_run run = run_in_pty({"wait"}, {end}, {}, dir_.path());
    EXPECT_EQ(run.exit_code, 255) << number << run.output;
    EXPECT_TRUE(same_mode(run.before, run.after)) << number;
    EXPECT_EQ(run.output.find("got"), std::string::npos) << number;
  }
}

TEST_F(TerminalTest, FaultRestoresTheTerminal) {
  pty_run run = run_in_pty({"fault"}, {{"ready>", "x"}}, {}, dir_.path());
  EXPECT_EQ(run.exit_code, 200) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
  EXPECT_NE(run.output.find("\x1b[0m", run.output.find("ready>")), std::string::npos) << run.output;
}

TEST_F(TerminalTest, CtrlZGivesTheShellItsLineModeAndRawModeComesBack) {
  pty_step stop{"ready>", "\x1a"};
  pty_step key{"[continued]", "x"};
  key.when_raw = true;
  pty_run run = run_in_pty({"wait"}, {stop, key}, {}, dir_.path(), "", job_control::foreground);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("[stopped 1]"), std::string::npos) << run.output;
  // The key typed after the stop is read as a key, without echo.
  EXPECT_NE(run.output.find("got 120"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("x"), std::string::npos) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
}

TEST_F(TerminalTest, BackgroundProgramTakesTheTerminalOnlyInFront) {
  pty_step bring_to_front{"ready>", "f\n"};
  pty_step key{"f", "x"};
  key.when_raw = true;
  pty_run run = run_in_pty({"wait"}, {bring_to_front, key}, {}, dir_.path(), "", job_control::background);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(run.saw_waiting);
  // While in the background: the terminal as it was, and no position asked.
  EXPECT_NE(run.while_waiting.c_lflag & ICANON, 0u);
  EXPECT_GT(run.output.find("\x1b[6n"), run.output.find("ready>f")) << run.output;
  EXPECT_NE(run.output.find("got 120"), std::string::npos) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
}

TEST_F(TerminalTest, KeySequencesBecomePcKeys) {
  // Esc then a letter at once are two keys; an Esc alone is the Esc key
  // once nothing follows it.
  pty_run run = run_in_pty({"keys"}, {{"", "\x1b[A\x7f\x1bOP\x1b[1;2R\x1bx"}, {"120 ", "\x1b"}, {"27 ", "q"}},
                           {}, dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Shift-F3 (ESC [ 1 ; 2 R) looks like a cursor report, but none was asked.
  EXPECT_NE(run.output.find("0 72 8 0 59 0 61 27 120 27 113 "), std::string::npos) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
}

TEST_F(TerminalTest, ModelTakesTheTerminalSizeAndTheCursorAtTheFirstKey) {
  // The harness answers the request with row 5, column 1; it is made only
  // once the program waits for a key, not at start. The terminal is
  // 80 x 24, then grows to 100 x 30 while the program waits.
  const std::string shots_file = dir_ / "screen.txt";
  pty_run run =
      run_in_pty({"wait"}, {{"ready>", "x", 30, 100}}, {"DOSHOST_SCREEN=" + shots_file}, dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_GT(run.output.find("\x1b[6n"), run.output.find("ready>")) << run.output;
  auto shots = testsupport::read_snapshots(shots_file);
  ASSERT_EQ(shots.size(), 2u);
  ASSERT_EQ(shots[0].rows.size(), 24u);
  EXPECT_EQ(shots[0].rows[0], "ready>");
  EXPECT_EQ(shots[0].cursor_x, 7);
  EXPECT_EQ(shots[0].cursor_y, 1);
  EXPECT_EQ(shots[0].attributes[0].size(), 160u);
  ASSERT_EQ(shots[1].rows.size(), 30u);
  EXPECT_EQ(shots[1].attributes[0].size(), 200u);
  EXPECT_EQ(shots[1].rows[4], "got 120");
  EXPECT_EQ(shots[1].cursor_y, 6);
}

TEST_F(TerminalTest, CursorIsAskedAfterAStartedProgramOnlyByAProgramThatTakesKeys) {
  // The harness answers every request with row 5, column 1.
  const std::string shots_file = dir_ / "screen.txt";
  const std::vector<std::string> env = {"DOSHOST_SCREEN=" + shots_file,
                                        "DOSHOST_DRIVES=C=" + dir_.path() + ";D=/bin"};
  pty_run keys = run_in_pty({"child", "keys", "D:\\ECHO"}, {{"after", "k"}}, env, dir_.path());
  EXPECT_EQ(keys.exit_code, 7) << keys.output;
  std::size_t child_output = keys.output.find("hi");
  ASSERT_NE(child_output, std::string::npos) << keys.output;
  // Asked at the first key, and again after the started program.
  EXPECT_LT(keys.output.find("\x1b[6n"), child_output) << keys.output;
  EXPECT_GT(keys.output.rfind("\x1b[6n"), child_output) << keys.output;
  auto shots = testsupport::read_snapshots(shots_file);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots[0].rows[4], "after");
  EXPECT_EQ(shots[0].cursor_x, 6);
  EXPECT_TRUE(same_mode(keys.before, keys.after));
  // Without keys the terminal is never asked (nor put in raw mode).
  pty_run no_keys = run_in_pty({"child", "none", "D:\\ECHO"}, {}, env, dir_.path());
  EXPECT_EQ(no_keys.exit_code, 7) << no_keys.output;
  EXPECT_NE(no_keys.output.find("after"), std::string::npos) << no_keys.output;
  EXPECT_EQ(no_keys.output.find("\x1b[6n"), std::string::npos) << no_keys.output;
  EXPECT_TRUE(same_mode(no_keys.before, no_keys.after));
}

TEST_F(TerminalTest, CursorMovesAreAbsoluteAndWrapEndsTheRow) {
  pty_run run = run_in_pty({"colours"}, {{"\xe2\x96\x91", "k"}}, {}, dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // goto_xy(79, 2), then "xy" fills the row: the renderer ends the row
  // itself, so the terminal's late wrap never differs from the BIOS.
  // (The terminal may turn the LF into CR LF.)
  const bool ended = run.output.find("\x1b[2;79H\x1b[0mxy\r\nz") != std::string::npos ||
                     run.output.find("\x1b[2;79H\x1b[0mxy\r\r\nz") != std::string::npos;
  EXPECT_TRUE(ended) << run.output;
  // A short step left is a backspace.
  EXPECT_NE(run.output.find("\xe2\x96\x91\b*"), std::string::npos) << run.output;
  // A background other than black is drawn.
  EXPECT_NE(run.output.find("\x1b[0;93;44mab"), std::string::npos) << run.output;
}

TEST_F(TerminalTest, RedirectedStandardOutputTakesTheWholeConsoleAndKeysStayOnTheTerminal) {
  const std::string out = dir_ / "out.txt";
  pty_run run = run_in_pty({"stdout"}, {}, {}, dir_.path(), out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(dir_.read("out.txt"), "screen dos text  then\r\n");
  // The prompt goes to the file; the key is read from the terminal, in raw
  // mode, and the terminal is given back at once.
  pty_step key{"", "x"};
  key.when_raw = true;
  pty_run wait = run_in_pty({"wait"}, {key}, {}, dir_.path(), out);
  EXPECT_EQ(wait.exit_code, 0) << wait.output;
  EXPECT_EQ(wait.output.find("ready>"), std::string::npos) << wait.output;
  EXPECT_EQ(dir_.read("out.txt"), "ready>got 120\r\n");
  EXPECT_TRUE(same_mode(wait.before, wait.after));
}

TEST_F(TerminalTest, KeysComeFromStandardInputWhenItIsNoTerminal) {
  const std::string probe = testsupport::program_path("dosprobe");
  pty_run run = run_in_pty({"-c", "printf x | " + probe + " wait"}, {}, {}, dir_.path(), "",
                           job_control::none, "/bin/sh");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("ready>"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("got 120"), std::string::npos) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
}

TEST_F(TerminalTest, RunnerOutputAndTheCommandsOutputReachAFileOrAPipeInOrder) {
  dir_.make_dir("sub");
  const std::string tarvek = testsupport::program_path("Tarvek");
  const std::vector<std::string> env = {"DOSHOST_DRIVES=C=/"};
  for (const std::string& line : {tarvek + " echo hi > out.txt", tarvek + " echo hi | cat > out.txt"}) {
    pty_run run = run_in_pty({"-c", line}, {}, env, dir_.path(), "", job_control::none, "/bin/sh");
    EXPECT_EQ(run.exit_code, 0) << line << run.output;
    EXPECT_EQ(run.output.find("Tarvek"), std::string::npos) << line << run.output;
    EXPECT_EQ(run.output.find("hi"), std::string::npos) << line << run.output;
    std::string text = dir_.read("out.txt");
    const std::string start = testsupport::on_root_drive(dir_.path());
    std::size_t banner = text.find("*** Tarvek *** ");
    std::size_t first = text.find(start + " hi\n");
    std::size_t second = text.find(start + "\\sub hi\n");
    std::size_t count = text.find("2 DIRETTORI USATI.");
    EXPECT_NE(banner, std::string::npos) << text;
    EXPECT_LT(banner, first) << text;
    EXPECT_LT(first, second) << text;
    EXPECT_LT(second, count) << text;
    EXPECT_NE(count, std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_TRUE(same_mode(run.before, run.after));
  }
}

// A command's bytes are its own: on the terminal and into a file alike, a
// Latin-1 file comes out byte for byte.
TEST_F(TerminalTest, CommandOutputKeepsItsBytesOnTheTerminalAndRedirected) {
  const std::string data =
      "A\xe9"
      "B\xff\x01";
  dir_.write("d.bin", data + "\n");
  const std::string tarvek = testsupport::program_path("Tarvek");
  const std::vector<std::string> env = {"DOSHOST_DRIVES=C=/"};
  pty_run shown = run_in_pty({"cat", "d.bin"}, {}, env, dir_.path(), "", job_control::none, tarvek);
  EXPECT_EQ(shown.exit_code, 0) << shown.output;
  EXPECT_NE(shown.output.find(data + "\r\n"), std::string::npos) << shown.output;
  pty_run saved = run_in_pty({"-c", tarvek + " cat d.bin > out.txt"}, {}, env, dir_.path(), "",
                             job_control::none, "/bin/sh");
  EXPECT_EQ(saved.exit_code, 0) << saved.output;
  EXPECT_NE(dir_.read("out.txt").find(data + "\n"), std::string::npos) << dir_.read("out.txt");
  EXPECT_TRUE(same_mode(saved.before, saved.after));
}

// vesk's help into a file or a pager, typed at the terminal: the text its
// pages end up showing, at once (no typos, blocks or pauses), and the
// terminal's keys left to the pager.
TEST_F(TerminalTest, HelpIntoAFileOrAPagerIsItsTextAtOnce) {
  ASSERT_EQ(::access("/usr/bin/less", X_OK), 0) << "less is not installed; scripts/setup.sh installs it";
  const std::string help =
      "\r\n"
      "       -=V.E.S.K.=- Cerca Stringa nei File e Taglia fino alla Seguente.\r\n"
      "       Utilita' per archivi di testo, uso libero.\r\n"
      "\r\n"
      "       SINTASSI DI LANCIO:\r\n"
      "         VESK [StrCerc] [NomeFileJolly] [/U] [/S]\r\n"
      "\r\n"
      "          Nota: ogni parametro  deve essere nella sua posizione,\r\n"
      "          percio', due parametri  non possono  essere  scambiati\r\n"
      "          di posto tra loro;  se non si intende attivare uno dei\r\n"
      "          due parametri finali,  basta sostituirlo  con qualcosa\r\n"
      "          che non sia la definizione del parametro (es: \"-\",\"x\")\r\n"
      "          Se mancano dei parametri, verranno chiesti all'utente.\r\n"
      "\r\n"
      "         Dove: [StrCerc] = stringa da ricercare in formato Ascii\r\n"
      "                   (sostituendo al carattere spazio il car. \"_\".\r\n"
      "                   Nota: possono essere  inseriti tutti e solo i\r\n"
      "                   caratteri digitabili da tastiera.\r\n"
      "               [NomeFileJolly] = nome del (o dei) file in cui si\r\n"
      "                   ricerchera' la stringa.\r\n"
      "                   Per specificare piu' file, usare i \"caratteri\r\n"
      "                   jolly\" del DOS \"?\" e \"*\" (vedere manuale Dos).\r\n"
      "               [/U] = se attivato (posto a \"/U\" o \"/u\") forzera'\r\n"
      "                   nella fase di ricerca  della stringa, tutti i\r\n"
      "                   caratteri (in StrCerc e in cio' che  si legge\r\n"
      "                   dal file) al corrispondente  maiuscolo: cosi'\r\n"
      "                   non ci sara' differenza  maiuscole/minuscole.\r\n"
      "                   Se non attivato (qualsiasi  cosa  di diverso),\r\n"
      "                   si terra' conto della differenza (es:A <> a).\r\n"
      "               [/S] = se attivato  forzera' la ricerca  anche ai\r\n"
      "                   file presenti in tutte le sottodirectory.\r\n";
  const std::string vesk = testsupport::program_path("vesk");
  pty_run saved =
      run_in_pty({"-c", vesk + " /? > help.txt"}, {}, {}, dir_.path(), "", job_control::none, "/bin/sh");
  EXPECT_EQ(saved.exit_code, 2) << saved.output;
  EXPECT_EQ(dir_.read("help.txt"), help);
  EXPECT_EQ(saved.output, "");
  EXPECT_FALSE(saved.ever_raw);
  EXPECT_TRUE(same_mode(saved.before, saved.after));
  // The pager gets every key: to the end of the help, then out.
  pty_run paged =
      run_in_pty({"-c", vesk + " /? | less"}, {{"SINTASSI DI LANCIO:", "G"}, {"sottodirectory.", "q"}}, {},
                 dir_.path(), "", job_control::none, "/bin/sh");
  EXPECT_EQ(paged.exit_code, 0) << paged.output;
  EXPECT_TRUE(same_mode(paged.before, paged.after));
}

TEST_F(TerminalTest, PagersGetTheTerminalAndTheModesComeBackExactly) {
  ASSERT_EQ(::access("/usr/bin/less", X_OK), 0) << "less is not installed; scripts/setup.sh installs it";
  dir_.make_dir("many");
  for (int i = 0; i < 2500; ++i) dir_.write("many/file" + std::to_string(i) + ".txt", "x");
  dir_.make_dir("tree/a/deep");
  dir_.make_dir("tree/b");
  const struct {
    std::string program;
    std::string line;
    std::string cwd;
  } cases[] = {
      {"Kelvaro", " /V | less", dir_ / "many"},
      {"Tarvek", " ls | less", dir_ / "tree"},
  };
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> delay(0, 600);
  for (const auto& c : cases) {
    const std::string line = testsupport::program_path(c.program) + c.line;
    for (int attempt = 0; attempt < 50; ++attempt) {
      pty_step quit{"", "q"};
      quit.delay_ms = delay(random);
      pty_run run =
          run_in_pty({"-c", line}, {quit}, {"DOSHOST_DRIVES=C=/"}, c.cwd, "", job_control::none, "/bin/sh");
      ASSERT_EQ(run.exit_code, 0) << c.program << " attempt " << attempt << " q after " << quit.delay_ms
                                  << " ms\n"
                                  << run.output;
      EXPECT_GE(run.ms_after_last_step, 0);
      EXPECT_LE(run.ms_after_last_step, 2000) << c.program << " attempt " << attempt;
      ASSERT_TRUE(same_mode(run.before, run.after)) << c.program << " attempt " << attempt;
    }
  }
}

TEST_F(TerminalTest, OutputIsShownBeforeALongSearchOfAFile) {
  // 64 GiB of holes: reading it takes long on any machine. The banner and
  // the file's line must be on the terminal while it is read, so Ctrl-C
  // typed once the line shows ends the search.
  pty_run run;
  ASSERT_NO_FATAL_FAILURE(ctrl_c_during_a_long_search(run));
  EXPECT_EQ(run.exit_code, 255) << run.output;
  std::size_t banner = run.output.find("DimBufLet=33000");
  EXPECT_NE(banner, std::string::npos) << run.output;
  EXPECT_LT(banner, run.output.find("- BIG.BIN")) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
}

TEST_F(TerminalTest, LongToneRingsTheBellOnceWhereNoSoundDeviceOpens) {
  // An ALSA configuration without any device.
  dir_.write("asound.conf", "");
  const std::string no_device = "ALSA_CONFIG_PATH=" + (dir_ / "asound.conf");
  const struct {
    std::string ms;
    std::vector<std::string> env;
    long bells;
  } cases[] = {
      {"300", {no_device}, 1},
      {"100", {no_device}, 0},
      {"300", {no_device, "DOSHOST_SOUND=off"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("DOSHOST_SPEAKER=" + (dir_ / "speaker.txt"));
    pty_run run = run_in_pty({"tone", c.ms, "440"}, {}, env, dir_.path());
    EXPECT_EQ(run.exit_code, 7) << run.output;
    EXPECT_FALSE(run.ever_raw);  // a program that reads no key leaves the modes alone
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\a'), c.bells) << c.ms << run.output;
    EXPECT_NE(run.output.find("tone>"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ALSA"), std::string::npos) << run.output;
    EXPECT_NE(dir_.read("speaker.txt").find(" 440\n"), std::string::npos);
    dir_.write("speaker.txt", "");
  }
}

TEST_F(TerminalTest, NulIsABlankOnTheTerminalAndStaysInThePlainStream) {
  pty_run run = run_in_pty({"nul"}, {}, {}, dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("--> ESTIRPAT.001 Errore"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('\0'), std::string::npos);
  const std::string out = dir_ / "out.txt";
  run_in_pty({"nul"}, {}, {}, dir_.path(), out);
  EXPECT_EQ(dir_.read("out.txt"), std::string("--> ESTIRPAT.001") + '\0' + "Errore\r\n");
}

TEST_F(TerminalTest, TypedLineStaysInStepAcrossWrapsAndResizes) {
  const std::string shots_file = dir_ / "screen.txt";
  const std::vector<std::string> env = {"DOSHOST_SCREEN=" + shots_file};
  cursor_answer = "\x1b[1;35R";  // just after the prompt, where the model has it too
  // The 34-column prompt and 40 digits, then "ABCDEFGH", wrap after F. Three
  // Backspaces go back over the wrap; Z lands where F was.
  const std::string digits = "0123456789012345678901234567890123456789";
  pty_step typed{"= ", digits + "ABCDEFGH"};
  typed.when_raw = true;
  pty_run wrap = run_in_pty({"prompt"}, {typed, {"GH", "\x7f\x7f\x7fZ\r"}}, env, dir_.path());
  EXPECT_EQ(wrap.exit_code, 0) << wrap.output;
  EXPECT_NE(wrap.output.find("\x1b[A\x1b[80G\x1b[K"), std::string::npos) << wrap.output;
  auto shots = testsupport::read_snapshots(shots_file);
  ASSERT_FALSE(shots.empty());
  const auto& end = shots.back();
  EXPECT_EQ(end.rows[0], "Stringa da Cercare (\"_\"=spazio) = " + digits + "ABCDEZ");
  EXPECT_EQ(end.rows[1], "");
  EXPECT_EQ(end.rows[2], "[" + digits + "ABCDEZ]");
  // Typed at 80 columns, then the window shrinks so that the answer wraps:
  // the answer starts again on its own line, and Backspace takes off the X.
  std::remove(shots_file.c_str());
  pty_step typed_wide{"= ", "FatturaX"};
  typed_wide.when_raw = true;
  pty_step shrink{"X", "\x7f!\r", 24, 40};
  pty_run resize = run_in_pty({"prompt"}, {typed_wide, shrink}, env, dir_.path());
  EXPECT_EQ(resize.exit_code, 0) << resize.output;
  EXPECT_NE(resize.output.find("\r\nFatturaX\b \b!"), std::string::npos) << resize.output;
  shots = testsupport::read_snapshots(shots_file);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.back().rows[1], "Fattura!");
  EXPECT_EQ(shots.back().rows[2], "[Fattura!]");
  EXPECT_TRUE(same_mode(resize.before, resize.after));
}

TEST_F(TerminalTest, NoColorAndDumbTerminals) {
  pty_run plain = run_in_pty({"wait"}, {{"ready>", "x"}}, {"NO_COLOR=1"}, dir_.path());
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.output.find("\x1b[0;"), std::string::npos) << plain.output;
  EXPECT_EQ(plain.output.find("\x1b[0m"), std::string::npos) << plain.output;
  pty_run dumb = run_in_pty({"colours"}, {{"\xe2\x96\x91", "k"}}, {"TERM=dumb"}, dir_.path());
  EXPECT_EQ(dumb.exit_code, 0);
  EXPECT_EQ(dumb.output.find('\x1b'), std::string::npos) << dumb.output;
  EXPECT_NE(dumb.output.find("\xe2\x96\x91\b*"), std::string::npos) << dumb.output;
  EXPECT_TRUE(same_mode(dumb.before, dumb.after));
}

// Feeds the output up to the end of the first `until` after from into the
// terminal; gives where it stopped.
std::size_t feed_until(emulated_terminal& screen, const std::string& output, const std::string& until,
                       std::size_t from = 0) {
  std::size_t at = output.find(until, from);
  if (at == std::string::npos) return std::string::npos;
  screen.feed(output.substr(from, at + until.size() - from));
  return at + until.size();
}

TEST_F(TerminalTest, NarrowTerminalClipsTheScreenAndNeverWrapsARow) {
  // The help on 40 columns: its 80-column rows are cut at the edge, without
  // the cursor block left at a wrap or a wrong letter kept. The terminal is
  // asked once, at the first key poll, just after the title's first letter.
  cursor_answer = "\x1b[2;9R";
  pty_step fast{"", " "};
  fast.when_raw = true;
  pty_run help = run_in_pty(
      {"/?"}, {fast, {"[Premi Un Tasto Per Continuare]", "x"}, {"[Premi Un Tasto Per Terminare]", "x"}},
      {"DOSHOST_SOUND=off"}, dir_.path(), "", job_control::none, testsupport::program_path("vesk"), 40);
  EXPECT_EQ(help.exit_code, 2) << help.output;
  auto clipped = [](const std::string& text) {
    std::string row = ("       " + text).substr(0, 40);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
  };
  const struct {
    std::string pause;
    std::vector<std::string> rows;
  } pages[] = {
      {"[Premi Un Tasto Per Continuare]",
       {clipped("  VESK [StrCerc] [NomeFileJolly] [/U] [/S]"),
        clipped("   Nota: ogni parametro  deve essere nella sua posizione,"),
        clipped("   che non sia la definizione del parametro (es: \"-\",\"x\")")}},
      {"[Premi Un Tasto Per Terminare]",
       {clipped("            jolly\" del DOS \"?\" e \"*\" (vedere manuale Dos)."),
        clipped("            file presenti in tutte le sottodirectory.")}},
  };
  emulated_terminal screen(24, 40);
  std::size_t from = 0;
  for (const auto& page : pages) {
    from = feed_until(screen, help.output, page.pause, from);
    ASSERT_NE(from, std::string::npos) << help.output;
    std::vector<std::string> shown;
    for (int r = 0; r < screen.rows; ++r) {
      shown.push_back(screen.text(r));
      EXPECT_EQ(shown.back().find("\xe2\x96\x88"), std::string::npos) << r << ": " << shown.back();
    }
    for (const std::string& row : page.rows) {
      EXPECT_NE(std::find(shown.begin(), shown.end(), row), shown.end()) << row;
    }
  }
  EXPECT_FALSE(screen.wrapped);
  EXPECT_FALSE(screen.ambiguous);
  EXPECT_TRUE(same_mode(help.before, help.after));

  // A typed answer past the edge stays in the 80-column screen; Backspace
  // brings it back into sight.
  const std::string shots_file = dir_ / "screen.txt";
  cursor_answer = "\x1b[1;35R";
  pty_step typed{"= ", "0123456789"};
  typed.when_raw = true;
  pty_run line = run_in_pty({"prompt"}, {typed, {"012345", "\x7f\x7f\x7f\x7f\x7f\x7fZ\r"}},
                            {"DOSHOST_SCREEN=" + shots_file}, dir_.path(), "", job_control::none, "", 40);
  EXPECT_EQ(line.exit_code, 0) << line.output;
  emulated_terminal narrow(24, 40);
  narrow.feed(line.output);
  EXPECT_FALSE(narrow.wrapped) << line.output;
  EXPECT_FALSE(narrow.ambiguous) << line.output;
  EXPECT_EQ(narrow.text(0), "Stringa da Cercare (\"_\"=spazio) = 0123Z");
  EXPECT_EQ(narrow.text(1), "[0123Z]");
  auto shots = testsupport::read_snapshots(shots_file);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.back().attributes[0].size(), 160u);
}

TEST_F(TerminalTest, StopAndContinueAtAPromptShowThePromptAndTheAnswerAgain) {
  const std::string shots_file = dir_ / "screen.txt";
  const std::vector<std::string> env = {"DOSHOST_SCREEN=" + shots_file};
  const std::string prompt = "Stringa da Cercare (\"_\"=spazio) = ";
  cursor_answer = "\x1b[3;20R";  // where the shell's lines left the cursor
  // Ctrl-Z after "abc", continued in front: the prompt and "abc" come again
  // on a line of their own, and the answer goes on from there.
  pty_step typed{"= ", "abc"};
  typed.when_raw = true;
  pty_step more{prompt + "abc", "X\r"};
  more.when_raw = true;
  pty_run stopped = run_in_pty({"prompt"}, {typed, {"abc", "\x1a"}, {"[continued]", ""}, more}, env,
                               dir_.path(), "", job_control::foreground);
  EXPECT_EQ(stopped.exit_code, 0) << stopped.output;
  EXPECT_NE(stopped.output.find("[stopped 1]"), std::string::npos) << stopped.output;
  EXPECT_NE(stopped.output.find("[abcX]"), std::string::npos) << stopped.output;
  auto shots = testsupport::read_snapshots(shots_file);
  ASSERT_FALSE(shots.empty());
  EXPECT_NE(std::find(shots.back().rows.begin(), shots.back().rows.end(), prompt + "abcX"),
            shots.back().rows.end());
  EXPECT_TRUE(same_mode(stopped.before, stopped.after));
  // Started in the background, then brought to the front: the prompt the
  // shell wrote over comes again.
  pty_step front{"= ", "f\n"};
  pty_step key{prompt, "X\r"};
  key.when_raw = true;
  pty_run behind = run_in_pty({"prompt"}, {front, key}, {}, dir_.path(), "", job_control::background);
  EXPECT_EQ(behind.exit_code, 0) << behind.output;
  EXPECT_NE(behind.output.find("[X]"), std::string::npos) << behind.output;
  EXPECT_TRUE(same_mode(behind.before, behind.after));
}

TEST_F(TerminalTest, TerminalThatNeverAnswersIsAskedForItsCursorOnce) {
  for (int i = 0; i < 12; ++i) dir_.make_dir("tree/d" + std::to_string(i));
  cursor_answer = "";
  pty_run run = run_in_pty({"true"}, {}, {"DOSHOST_DRIVES=C=/"}, dir_ / "tree", "", job_control::none,
                           testsupport::program_path("Tarvek"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("13 DIRETTORI USATI"), std::string::npos) << run.output;
  std::size_t requests = 0;
  for (std::size_t at = 0; (at = run.output.find("\x1b[6n", at)) != std::string::npos; at += 4) ++requests;
  EXPECT_EQ(requests, 1u) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
}

TEST_F(TerminalTest, CtrlCInTheTerminalsNormalModeShowsOneCaretC) {
  // vesk searching reads no key: the terminal is in its normal mode and
  // echoes the ^C itself.
  pty_run run;
  ASSERT_NO_FATAL_FAILURE(ctrl_c_during_a_long_search(run));
  EXPECT_EQ(run.exit_code, 255) << run.output;
  const std::size_t caret = run.output.find("^C");
  ASSERT_NE(caret, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("^C", caret + 2), std::string::npos) << run.output;
  EXPECT_NE(run.output.find('\n', caret), std::string::npos) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
  // Tarvek takes keys, but the command it runs has the terminal in its
  // normal mode when Ctrl-C ends it.
  dir_.make_dir("tree");
  const std::string start = testsupport::on_root_drive(dir_ / "tree");
  pty_step interrupt{start + " ", "\x03"};
  interrupt.delay_ms = 300;  // the command is running
  pty_run runner = run_in_pty({"sleep", "5"}, {interrupt}, {"DOSHOST_DRIVES=C=/"}, dir_ / "tree", "",
                              job_control::none, testsupport::program_path("Tarvek"));
  EXPECT_EQ(runner.exit_code, 255) << runner.output;
  const std::size_t first = runner.output.find("^C");
  ASSERT_NE(first, std::string::npos) << runner.output;
  EXPECT_EQ(runner.output.find("^C", first + 2), std::string::npos) << runner.output;
  EXPECT_TRUE(same_mode(runner.before, runner.after));
}

TEST_F(TerminalTest, EscTypedWhileACommandRunsLeavesNoEchoOnTheDirectoryLine) {
  dir_.make_dir("tree/sub");
  const std::string start = testsupport::on_root_drive(dir_ / "tree");
  // Asked at the first key, in column 1; after the command the cursor
  // stands two columns (the echo) after the directory line.
  const std::string line = start + " ";
  cursor_answers = {"\x1b[4;1R", "\x1b[4;" + std::to_string(line.size() + 3) + "R"};
  pty_step esc{line, "\x1b"};
  esc.delay_ms = 300;  // the command is running
  pty_run run = run_in_pty({"sleep", "1"}, {esc}, {"DOSHOST_DRIVES=C=/"}, dir_ / "tree", "",
                           job_control::none, testsupport::program_path("Tarvek"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::size_t echo = run.output.find("^[");
  ASSERT_NE(echo, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\x1b[2D\x1b[K", echo), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("!INTERRUZIONE UTENTE!"), std::string::npos) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
  // Where the cursor has moved on by more than the echo (the command wrote
  // after it), what is shown stays as it is.
  cursor_answers = {"\x1b[4;1R", "\x1b[5;1R"};
  pty_run wrote = run_in_pty({"sleep", "1"}, {esc}, {"DOSHOST_DRIVES=C=/"}, dir_ / "tree", "",
                             job_control::none, testsupport::program_path("Tarvek"));
  EXPECT_EQ(wrote.exit_code, 0) << wrote.output;
  EXPECT_NE(wrote.output.find("^["), std::string::npos) << wrote.output;
  EXPECT_EQ(wrote.output.find("D\x1b[K"), std::string::npos) << wrote.output;
}

TEST_F(TerminalTest, TerminateAtAPromptEndsTheLineForTheShell) {
  cursor_answer = "\x1b[1;35R";
  pty_step end{"= ", ""};
  end.when_raw = true;
  end.signal = SIGTERM;
  pty_run run = run_in_pty({"prompt"}, {end}, {}, dir_.path());
  EXPECT_EQ(run.exit_code, 255) << run.output;
  const std::size_t prompt = run.output.find("= ");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_NE(run.output.find('\n', prompt), std::string::npos) << run.output;
  EXPECT_TRUE(same_mode(run.before, run.after));
}

TEST_F(TerminalTest, HelpOnADumbTerminalLeavesItsLastLineAboveTheShell) {
  pty_step fast{"", " "};
  fast.when_raw = true;
  pty_run run = run_in_pty(
      {"/?"}, {fast, {"[Premi Un Tasto Per Continuare]", "x"}, {"[Premi Un Tasto Per Terminare]", "x"}},
      {"TERM=dumb", "DOSHOST_SOUND=off"}, dir_.path(), "", job_control::none,
      testsupport::program_path("vesk"));
  EXPECT_EQ(run.exit_code, 2) << run.output;
  const std::size_t last = run.output.rfind("[Premi Un Tasto Per Terminare]");
  ASSERT_NE(last, std::string::npos) << run.output;
  EXPECT_NE(run.output.find('\n', last), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
}

TEST_F(TerminalTest, BackgroundWaitForAKeyEndsWhenTheTerminalGoesAway) {
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::string waiting;
  } cases[] = {
      {"vesk", {}, "Stringa da Cercare"},
      {"Tarvek", {"/P", "true"}, "[premere un tasto]"},
      {"Orvantel", {"/P", "true"}, "[premere un tasto]"},
  };
  for (const auto& c : cases) {
    pty_step gone{c.waiting, ""};
    gone.delay_ms = 300;
    gone.hang_up = true;
    pty_run run = run_in_pty(c.arguments, {gone}, {"DOSHOST_DRIVES=C=/"}, dir_.path(), "",
                             job_control::background, testsupport::program_path(c.program));
    EXPECT_EQ(run.exit_code, 255) << c.program << "\n" << run.output;
    EXPECT_GE(run.ms_after_last_step, 0) << c.program;
    EXPECT_LE(run.ms_after_last_step, 5000) << c.program;
  }
}

}  // namespace
