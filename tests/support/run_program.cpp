/*
 * Runs a program as a child process with its own session, environment, limits and standard
 * streams, and gathers its output, errors and exit status. The environment, argument list, input
 * file and two pipes are all prepared before the fork, so the child only arranges descriptors,
 * rights and limits before exec. Meanwhile the parent polls the pipes until those it reads have
 * closed or the deadline passes, then reaps the child. Runs as nobody take the suite's programs
 * from a copy made once per process.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace testsupport {

std::string program_path(const std::string& name) {
  const std::string helper = std::string(HELPER_DIR) + "/" + name;
  if (::access(helper.c_str(), X_OK) == 0) return helper;
  return std::string(PROGRAM_DIR) + "/" + name;
}

run_options drive_run_options(const std::string& drives, const std::string& cwd,
                              const std::vector<std::string>& arguments) {
  run_options options;
  options.arguments = arguments;
  options.env["DOSHOST_DRIVES"] = drives;
  options.env["DOSHOST_CLOCK"] = "virtual";
  options.cwd = cwd;
  return options;
}

namespace {

// Later steps win: options.env replaces an inherited value, and unset removes a name even when
// options.env has just set it. The map keeps each name once.
std::vector<std::string> clean_environment(const run_options& options) {
  std::map<std::string, std::string> env;
  for (const char* keep : {"PATH", "HOME", "LANG", "TERM", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(keep)) env[keep] = value;
  }
  for (const auto& [key, value] : options.env) env[key] = value;
  for (const auto& key : options.unset) env.erase(key);
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

// The unprivileged user: nobody, with its own group.
struct unprivileged_ids {
  uid_t uid = 65534;
  gid_t gid = 65534;
};

unprivileged_ids nobody() {
  unprivileged_ids ids;
  if (const passwd* entry = ::getpwnam("nobody")) {
    ids.uid = entry->pw_uid;
    ids.gid = entry->pw_gid;
  }
  return ids;
}

// The build directory may lie where nobody cannot reach it (below /root on a
// CI machine): a copy of the suite's programs, together, so that each finds
// doscmd beside itself. Made once per test process, removed at its end.
std::string reachable_program_dir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dossuite-programs-XXXXXX").string();
    // mkdtemp makes the directory for its owner alone, so it and the copies are opened up to 0755
    // for nobody to enter and run them.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    ::chmod(pattern.c_str(), 0755);
    for (const auto& item : std::filesystem::directory_iterator(PROGRAM_DIR)) {
      if (!item.is_regular_file()) continue;
      const std::string copy = pattern + "/" + item.path().filename().string();
      std::filesystem::copy_file(item.path(), copy);
      ::chmod(copy.c_str(), 0755);
    }
    // A static, because the exit handler captures nothing. It is built before atexit registers the
    // handler, so it is destroyed only after the handler has run.
    static std::string removed_at_exit = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed_at_exit, ec);
    });
    return pattern;
  }();
  return dir;
}

// The file to start: a program of the suite from the reachable copy when it
// runs as nobody.
std::string start_path(const std::string& path, bool drop) {
  // The trailing slash keeps a sibling out: with programs in /b/bin, /b/bin2/x does not match,
  // while /b/bin/x becomes x in the copy.
  const std::string programs = std::string(PROGRAM_DIR) + "/";
  if (!drop || path.rfind(programs, 0) != 0) return path;
  return reachable_program_dir() + "/" + path.substr(programs.size());
}

void write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Only root can hand the program to another user; anyone else is already
// a user whom permission bits stop.
bool can_drop_to_unprivileged() {
  return ::geteuid() == 0;
}

}  // namespace

void give_to_unprivileged(const std::string& path) {
  if (!can_drop_to_unprivileged()) return;
  const unprivileged_ids ids = nobody();
  ::lchown(path.c_str(), ids.uid, ids.gid);
  // The iterator yields only what lies below path, hence the separate lchown of path itself.
  // lchown changes a symbolic link and not its target, which may lie outside the tree.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    ::lchown(it->path().c_str(), ids.uid, ids.gid);
  }
}

std::vector<char*> exec_list(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (std::string& s : strings) list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

run_result run_program(const std::string& path, const run_options& options) {
  run_result result;
  std::vector<std::string> env_strings = clean_environment(options);
  std::vector<char*> envp = exec_list(env_strings);
  const bool drop = options.unprivileged && can_drop_to_unprivileged();
  const unprivileged_ids ids = drop ? nobody() : unprivileged_ids{};
  const std::string file = start_path(path, drop);
  std::vector<std::string> args{file};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv = exec_list(args);

  // Standard input goes through a temp file so a large input never blocks.
  char input_name[] = "/tmp/dossuite-input-XXXXXX";
  int input_fd = -1;
  if (options.stdin_data) {
    // The name goes at once and the descriptor keeps the file alive, so nothing is left behind.
    // The child's copy shares the file offset, which must be back at 0 before it reads.
    input_fd = ::mkstemp(input_name);
    ::unlink(input_name);
    write_all(input_fd, *options.stdin_data);
    ::lseek(input_fd, 0, SEEK_SET);
  }
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return result;
  bool paused = options.pause_at.empty();
  if (!paused) ::fcntl(out_pipe[1], F_SETPIPE_SZ, 4096);

  pid_t pid = ::fork();
  // The new session makes the child's pid its process group id too, which lets the parent signal
  // -pid and reach the programs started in that group.
  if (pid == 0) {
    ::setsid();
    if (options.close_stdin) {
      ::close(0);
    } else if (input_fd >= 0) {
      ::dup2(input_fd, 0);
    } else {
      int null_fd = ::open("/dev/null", O_RDONLY);
      ::dup2(null_fd, 0);
    }
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // Drops the pipe and input descriptors that dup2 has already copied; a write end left open
    // here would hold back the parent's end of file.
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    // Groups first, then the group, then the user: after setuid no other could change.
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(ids.gid) != 0 || ::setuid(ids.uid) != 0)) {
      ::_exit(126);
    }
    // Done after the change of user, so the directory must be reachable with that user's rights. A
    // failure here shows as exit code 126, a failed exec as 127.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                   static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Last, so that nothing of the set-up above runs short of it.
    if (options.address_space_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                   static_cast<rlim_t>(options.address_space_limit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // Comes after the resets, so SIGINT or SIGPIPE can be listed too. Ignored signals stay ignored
    // across exec, whereas handlers would not.
    for (int number : options.ignored_signals) ::signal(number, SIG_IGN);
    ::execve(file.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (input_fd >= 0) ::close(input_fd);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  // An unread output pipe: kept open, never polled, watched until full.
  const int unread_fd = options.signal_when_output_full != 0 ? out_pipe[0] : -1;
  if (unread_fd >= 0) {
    fds[0].fd = -1;
    open_count = 1;
  }
  const int pipe_size = unread_fd >= 0 ? ::fcntl(unread_fd, F_GETPIPE_SZ) : 0;
  int last_filled = -1;
  auto filled_since = std::chrono::steady_clock::now();
  bool signalled = false;
  bool timed_out = false;
  char buffer[65536];
  while (open_count > 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The group is killed first, then the child alone, in case it has not reached setsid and its
      // group does not exist yet.
      timed_out = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      break;
    }
    if (unread_fd >= 0 && !signalled) {
      // Filled (a pipe of partly used pages holds less than its size) and
      // nothing more for 300 ms: the program waits in its write.
      int filled = 0;
      ::ioctl(unread_fd, FIONREAD, &filled);
      // With a pipe of 65536 bytes, a level of 32768 or more that has stood still for over 300 ms
      // sends the signal; a change restarts the wait.
      if (filled != last_filled) {
        last_filled = filled;
        filled_since = std::chrono::steady_clock::now();
      } else if (filled >= pipe_size / 2 &&
                 std::chrono::steady_clock::now() - filled_since > std::chrono::milliseconds(300)) {
        ::kill(options.signal_group ? -pid : pid, options.signal_when_output_full);
        signalled = true;
        if (options.read_after_signal) {
          fds[0].fd = unread_fd;
          ++open_count;
        }
      }
    }
    // Short waits keep the fill level under watch until the signal is sent; otherwise poll may
    // sleep until the deadline.
    const int wait_ms = unread_fd >= 0 && !signalled ? 20 : static_cast<int>(left.count());
    int ready = ::poll(fds, 2, std::min(wait_ms, static_cast<int>(left.count())));
    if (ready < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(n));
        // Looks through all output so far, since the text may arrive split over two reads. Nothing
        // is read while at_pause runs, so the program blocks once its one-page pipe is full.
        if (!paused && result.output.find(options.pause_at) != std::string::npos) {
          paused = true;
          if (options.at_pause) options.at_pause();
        }
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  if (unread_fd >= 0 && fds[0].fd != unread_fd) ::close(unread_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Tested before the status, which would otherwise give 128 + 9 = 137 for the SIGKILL sent above.
  if (timed_out) {
    result.exit_code = -1;
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace testsupport
