// Starting a program: by its resolved path, never through a shell or a PATH
// search of its own, with the tail split into arguments as a DOS C program
// splits its command line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/command_line.h"
#include "platform/host/errors.h"
#include "platform/host/machine.h"

namespace dos::host {

namespace {

// 0 when the file can be started, else why not: 5 for a directory or a file
// without execute permission (checked by bits, so root is refused too).
int startable(const std::string& host_path) {
  struct stat info {};
  if (::stat(host_path.c_str(), &info) != 0) return dos_code_from_errno(errno);
  if (!S_ISREG(info.st_mode)) return error_access_denied;
  if ((info.st_mode & 0111) == 0) return error_access_denied;
  return 0;
}

// Headless: the child's output goes through the screen model. Pumped while
// the child runs, then drained without waiting for descendants that keep the
// pipe open.
int pump_until_exit(pid_t child, int output_fd) {
  Console& console = machine().console;
  char buffer[4096];
  int status = 0;
  bool exited = false;
  while (!exited) {
    pollfd fd{output_fd, POLLIN, 0};
    int ready = ::poll(&fd, 1, 50);
    if (ready > 0) {
      ssize_t n = ::read(output_fd, buffer, sizeof buffer);
      if (n > 0) {
        console.child_output(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) {
        // Every writer is gone; only the exit is left to collect.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
      }
    }
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) exited = true;
  }
  ::fcntl(output_fd, F_SETFL, ::fcntl(output_fd, F_GETFL) | O_NONBLOCK);
  ssize_t n = 0;
  while ((n = ::read(output_fd, buffer, sizeof buffer)) > 0) {
    console.child_output(buffer, static_cast<std::size_t>(n));
  }
  return status;
}

int run(const std::string& host_path, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv_strings{host_path};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_strings.size() + 1);
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  Console& console = machine().console;
  const bool headless = console.headless();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return dos_code_from_errno(errno);
  int output[2] = {-1, -1};
  if (headless && ::pipe2(output, O_CLOEXEC) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return dos_code_from_errno(errno);
  }

  machine().drives.flush_handles();  // the child sees the files as written so far
  console.prepare_for_child();
  // The child gets Ctrl-C; this program waits it out.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &previous);

  pid_t child = ::fork();
  if (child == 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE}) {
      ::sigaction(number, &standard, nullptr);
    }
    if (headless) {
      ::dup2(output[1], 1);
      ::dup2(output[1], 2);
    }
    ::execve(host_path.c_str(), argv.data(), environ);
    int failure = errno;
    ssize_t ignored = ::write(report[1], &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
  }
  int result = 0;
  if (child < 0) {
    result = dos_code_from_errno(errno);
  } else {
    ::close(report[1]);
    report[1] = -1;
    if (headless) {
      ::close(output[1]);
      output[1] = -1;
    }
    int failure = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (headless) {
      pump_until_exit(child, output[0]);
    } else {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (got == static_cast<ssize_t>(sizeof failure)) result = dos_code_from_errno(failure);
  }
  for (int fd : {report[0], report[1], output[0], output[1]}) {
    if (fd >= 0) ::close(fd);
  }
  ::sigaction(SIGINT, &previous, nullptr);
  console.after_child();
  return result;
}

}  // namespace

}  // namespace dos::host

namespace dos {

void exec_program(const bounded_string& path, const bounded_string& tail) {
  host::check_break();
  if (tail.was_cut()) {
    dos_error = error_bad_environment;
    return;
  }
  if (path.empty()) {
    dos_error = error_file_not_found;
    return;
  }
  std::string host_path;
  int code = host::machine().drives.resolve_file(path, host_path);
  if (code == 0) code = host::startable(host_path);
  if (code == 0) {
    std::string text(tail.data(), tail.size());
    code = host::run(host_path, host::split_tail_arguments(text));
  }
  dos_error = code;
  host::check_break();
}

}  // namespace dos
