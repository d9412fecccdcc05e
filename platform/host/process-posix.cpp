// Starting a program: by its resolved path, never through a shell or a PATH
// search of its own, with the tail split into arguments as a DOS C program
// splits its command line.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/command_line.h"
#include "platform/host/errors.h"
#include "platform/host/machine.h"
#include "platform/host/outside_contact.h"
#include "platform/host/signals.h"
#include "platform/host/system_calls.h"

namespace dos::host {

namespace {

// 0 when a file of that host status can be started, else why not: 5 for
// no plain file or one without execute permission (checked by bits, so root
// is refused too).
int startable(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return error_access_denied;
  if ((info.st_mode & 0111) == 0) return error_access_denied;
  return 0;
}

constexpr int signals_reset_in_child[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE};

// How long a command has to end after a SIGTERM or SIGHUP passed on to it,
// before it and what it started are ended for good.
constexpr int grace_ms = 3000;

void note_child(int /*number*/) {}

// The handling of a signal changed for a start, put back when the guard goes.
class signal_handling_guard {
 public:
  signal_handling_guard(int number, void (*handler)(int), int flags) : number_(number) {
    install_signal(number, handler, flags, &previous_);
  }
  signal_handling_guard(const signal_handling_guard&) = delete;
  signal_handling_guard& operator=(const signal_handling_guard&) = delete;
  ~signal_handling_guard() { ::sigaction(number_, &previous_, nullptr); }

 private:
  int number_;
  struct sigaction previous_ {};
};

// Signals blocked for a start; the mask found is put back when the guard goes.
class signal_block_guard {
 public:
  explicit signal_block_guard(const sigset_t& blocked) { ::sigprocmask(SIG_BLOCK, &blocked, &previous_); }
  signal_block_guard(const signal_block_guard&) = delete;
  signal_block_guard& operator=(const signal_block_guard&) = delete;
  ~signal_block_guard() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

  // The mask in force before: the one the waits let signals in with.
  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_{};
};

// What posix_spawn is given (its attributes, its file actions): made by
// init, freed by destroy when the guard goes.
template <typename object, int (*init)(object*), int (*destroy)(object*)>
class spawn_setting {
 public:
  spawn_setting() : failure_(init(&object_)) {}
  spawn_setting(const spawn_setting&) = delete;
  spawn_setting& operator=(const spawn_setting&) = delete;
  ~spawn_setting() {
    if (failure_ == 0) destroy(&object_);
  }

  // 0, or the errno of a failed init.
  int failure() const { return failure_; }
  object* get() { return &object_; }

 private:
  object object_{};
  int failure_;
};
using spawn_attributes = spawn_setting<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;
using spawn_file_actions = spawn_setting<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                         posix_spawn_file_actions_destroy>;

// posix_spawn maps a stack for the child: once the heap has taken all the
// memory there is (a listing or a look-up that ran out of it), that could
// not be had any more, and no command could start. So much address space is
// kept aside for it, given up for each start and kept again after it.
constexpr std::size_t room_for_starts = 128 * 1024;
void* kept_room = nullptr;

void give_up_room_for_starts() {
  if (kept_room != nullptr) ::munmap(kept_room, room_for_starts);
  kept_room = nullptr;
}

// The command being waited for, and whether Ctrl-C came while it ran: a
// write of its output that waits then looks whether Ctrl-C ended it.
pid_t running_command = 0;
volatile std::sig_atomic_t interrupt_during_command = 0;
bool command_broken = false;

void note_command_interrupt(int /*number*/) {
  interrupt_during_command = 1;
}

long long now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Orphans of a run become this program's children, so that a SIGTERM or
// SIGHUP can reach everything the run started, however deep.
void become_subreaper() {
  static bool done = false;
  if (done) return;
  done = true;
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// Sends number to every child of this program (the command and the orphans
// of the run handed over to it).
void signal_children(int number) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = ::getpid();
  char path[300];
  char text[512];
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) continue;
    text[n] = '\0';
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const char* close = std::strrchr(text, ')');
    if (close == nullptr) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(close + 1, " %c %d", &state, &parent) != 2 || parent != self) continue;
    ::kill(static_cast<pid_t>(std::atoi(entry->d_name)), number);
  }
  ::closedir(proc);
}

// Collects every child that has ended; true when none is left.
bool reap_children(pid_t command, int& command_status, bool& command_ended) {
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(-1, &status, WNOHANG);
    if (done == 0) return false;
    if (done < 0) return errno == ECHILD;
    if (done == command) {
      command_status = status;
      command_ended = true;
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) command_broken = true;
    }
  }
}

// What the command wrote, to the console. Passing it on may wait on a full
// pipe: SIGTERM and SIGHUP (blocked outside ppoll) are let in meanwhile, so
// that they end that wait; the loop looks at them before its next ppoll.
void show_output(const char* buffer, ssize_t n, const sigset_t& open_mask) {
  sigset_t blocked{};
  ::sigprocmask(SIG_SETMASK, &open_mask, &blocked);
  machine().console.child_output(buffer, static_cast<std::size_t>(n));
  ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

// Reads what the command wrote so far into the screen model; false at the end.
bool pump_output(int fd, const sigset_t& open_mask) {
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    show_output(buffer, n, open_mask);
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Takes what the command's output pipe holds now, without waiting (the pipe
// is non-blocking by then).
void drain_output(int output_fd, const sigset_t& open_mask) {
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(output_fd, buffer, sizeof buffer)) > 0) show_output(buffer, n, open_mask);
}

// After SIGTERM or SIGHUP: passes it on to the command and everything the run
// started, waits for them a bounded time, then ends what is left for good.
void end_the_run(pid_t command, int number, int output_fd, const sigset_t& open_mask, int& status,
                 bool& ended) {
  const long long give_up = now_ms() + grace_ms;
  int sending = number;
  if (output_fd >= 0) ::fcntl(output_fd, F_SETFL, ::fcntl(output_fd, F_GETFL) | O_NONBLOCK);
  for (int rounds = 0; rounds < 400; ++rounds) {
    // A command that is writing must not block on a full pipe meanwhile.
    if (output_fd >= 0) drain_output(output_fd, open_mask);
    signal_children(sending);
    if (reap_children(command, status, ended)) return;
    if (sending != SIGKILL && now_ms() >= give_up) sending = SIGKILL;
    timespec pause{0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// Waits for the command to end while its output (headless) goes through the
// screen model. Wakes on SIGCHLD and on SIGTERM/SIGHUP, which are blocked
// everywhere but in ppoll, so neither can slip in unseen.
int wait_for(pid_t command, int output_fd, const sigset_t& open_mask, bool& ended_by_request) {
  int status = 0;
  bool ended = false;
  bool output_open = output_fd >= 0;
  while (!ended) {
    if (pending_signal == SIGTERM || pending_signal == SIGHUP) {
      end_the_run(command, pending_signal, output_fd, open_mask, status, ended);
      ended_by_request = true;
      break;
    }
    reap_children(command, status, ended);
    if (ended) break;
    pollfd fd{output_open ? output_fd : -1, POLLIN, 0};
    int ready = ::ppoll(&fd, 1, nullptr, &open_mask);
    if (ready > 0 && output_open && !pump_output(output_fd, open_mask)) output_open = false;
  }
  if (output_fd >= 0) {
    // Drained without waiting for descendants that keep the pipe open.
    ::fcntl(output_fd, F_SETFL, ::fcntl(output_fd, F_GETFL) | O_NONBLOCK);
    drain_output(output_fd, open_mask);
  }
  return status;
}

// Starts the command, its standard output and error into output_fd when that
// is open, with the default handling of the signals this program changed and
// the signal mask open_mask; 0 with child set, or the errno of the failure.
// posix_spawn reports a failed exec with its errno; no full fork.
int spawn_command(const std::string& host_path, std::vector<char*>& argv, int output_fd,
                  const sigset_t& open_mask, pid_t& child) {
  spawn_attributes attributes;
  spawn_file_actions actions;
  if (attributes.failure() != 0) return attributes.failure();
  if (actions.failure() != 0) return actions.failure();
  sigset_t defaults{};
  sigemptyset(&defaults);
  for (int number : signals_reset_in_child) {
    if (!ignored_from_start(number)) sigaddset(&defaults, number);
  }
  posix_spawnattr_setsigdefault(attributes.get(), &defaults);
  posix_spawnattr_setsigmask(attributes.get(), &open_mask);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // The file actions take memory: without it the start fails (8), rather
  // than the command writing past the screen.
  int failure = 0;
  if (output_fd >= 0) {
    failure = posix_spawn_file_actions_adddup2(actions.get(), output_fd, 1);
    if (failure == 0) failure = posix_spawn_file_actions_adddup2(actions.get(), output_fd, 2);
  }
  if (failure != 0) return failure;
  give_up_room_for_starts();
  failure = ::posix_spawn(&child, host_path.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  keep_room_for_starts();
  return failure;
}

// Starts the command and waits for it to end, its output (headless) read
// from output[0]. The child gets Ctrl-C first; this program waits it out and
// then judges how the child ended. SIGCHLD, SIGTERM and SIGHUP are taken only
// in ppoll. Ctrl-C is noted, not acted on (a write that waits for the
// command's output looks whether the command ended by it), and stays ignored
// when it was ignored at start. The handling and the mask found are back on
// every way out. 0 with status set, or the errno of a failed start.
int start_and_wait(const std::string& host_path, std::vector<char*>& argv, const int (&output)[2],
                   int& status, bool& ended_by_request) {
  interrupt_during_command = 0;
  command_broken = false;
  const signal_handling_guard interrupt(SIGINT, ignored_from_start(SIGINT) ? SIG_IGN : note_command_interrupt,
                                        0);
  const signal_handling_guard child_ended(SIGCHLD, note_child, SA_NOCLDSTOP);
  sigset_t waited{};
  sigemptyset(&waited);
  for (int number : {SIGCHLD, SIGTERM, SIGHUP}) sigaddset(&waited, number);
  const signal_block_guard blocked(waited);

  pid_t child = 0;
  const int failure = spawn_command(host_path, argv, output[1], blocked.previous(), child);
  if (output[1] >= 0) ::close(output[1]);
  if (failure == 0) {
    running_command = child;
    status = wait_for(child, output[0], blocked.previous(), ended_by_request);
    running_command = 0;
  }
  if (output[0] >= 0) ::close(output[0]);
  return failure;
}

int run(const std::string& host_path, const std::vector<std::string>& arguments) {
  // All the memory a start takes is had here, before signals, descriptors or
  // the terminal change: a start without it fails and leaves them as they were.
  std::vector<std::string> argv_strings{host_path};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_strings.size() + 1);
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  host_console& console = machine().console;
  const bool headless = console.headless();
  int output[2] = {-1, -1};
  if (headless && ::pipe2(output, O_CLOEXEC) != 0) return dos_code_from_errno(errno);

  machine().drives.flush_handles();  // the child sees the files as written so far
  console.prepare_for_child();
  become_subreaper();
  int status = 0;
  bool ended_by_request = false;
  const int failure = start_and_wait(host_path, argv, output, status, ended_by_request);
  console.after_child();
  // Ended by Ctrl-C: the user wants the whole run stopped, as a shell loop is.
  if (!ended_by_request && failure == 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) {
    console.child_ended_by_break();
    ctrl_break();
  }
  return failure != 0 ? dos_code_from_errno(failure) : 0;
}

}  // namespace

void keep_room_for_starts() {
  if (kept_room != nullptr) return;
  void* room =
      ::mmap(nullptr, room_for_starts, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  kept_room = room == MAP_FAILED ? nullptr : room;
}

bool command_ended_by_break() {
  if (command_broken) return true;
  if (interrupt_during_command == 0 || running_command <= 0) return false;
  // A look without collecting it: the wait loop collects it.
  siginfo_t info{};
  if (::waitid(P_PID, running_command, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  command_broken = info.si_pid == running_command && info.si_code == CLD_KILLED && info.si_status == SIGINT;
  return command_broken;
}

}  // namespace dos::host

namespace dos {

void exec_program(const bounded_string& path, const bounded_string& tail) {
  const host::outside_contact::exchange contact;  // the child may change anything
  host::check_break();
  if (tail.was_cut()) {
    dos_error = error_bad_environment;
    return;
  }
  if (path.empty()) {
    dos_error = error_file_not_found;
    return;
  }
  int code = 0;
  try {
    std::string host_path;
    struct stat info {};
    code = host::machine().drives.resolve_file(path, host_path, &info);
    if (code == 0) code = host::startable(info);
    if (code == 0) {
      std::string text(tail.data(), tail.size());
      code = host::run(host_path, host::split_tail_arguments(text));
    }
  } catch (const std::bad_alloc&) {
    // Taken before anything is started or changed (see run).
    code = error_no_memory;
  }
  dos_error = code;
  host::check_break();
}

}  // namespace dos
