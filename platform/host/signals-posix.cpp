// How a program ends on the host: normally, on Ctrl-Break (SIGINT), on
// SIGTERM or SIGHUP, or on a fault, always with the terminal given back.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "platform/host/signals.h"
#include "platform/host/system_calls.h"

namespace dos::host {

volatile std::sig_atomic_t pending_signal = 0;

namespace {

bool ending = false;
bool ended_by_signal = false;  // the end under way comes from a signal

sigset_t ignored_at_start{};

void note_signal(int number) {
  pending_signal = number;
}

void write_report(const char* text) {
  ssize_t ignored = ::write(2, text, std::strlen(text));
  (void)ignored;
}

// Faults cannot go back to the program: report, restore, end with the
// fault's number as DOS runtimes do.
void on_fault(int number) {
  host_console::emergency_restore();
  if (number == SIGFPE) {
    write_report("\r\nErrore di esecuzione 200: divisione per zero.\r\n");
    ::_exit(200);
  }
  write_report("\r\nErrore di esecuzione 202: stack esaurito.\r\n");
  ::_exit(202);
}

// An exception no caller takes: memory gone where no call could report it
// ends the program as out_of_memory does. Without an exception at all,
// memory was too short even for the exception's own allocation. Anything
// else is a fault of the program: the terminal back, then the usual abort.
[[noreturn]] void on_terminate() {
  bool memory = true;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      memory = false;
    }
  }
  if (memory) out_of_memory();
  host_console::emergency_restore();
  std::abort();
}

// What the machine holds is stored and shown, as far as that can be done
// without memory of its own.
void finish_machine() {
  if (running_machine == nullptr) return;
  try {
    running_machine->drives.flush_handles();
    running_machine->console.finish();
  } catch (...) {
    // Whatever could not be shown is lost; the terminal is restored below.
  }
}

}  // namespace

void out_of_memory() {
  static bool reported = false;
  ending = true;
  if (!reported) {
    reported = true;
    finish_machine();
  }
  host_console::emergency_restore();
  write_report("\r\nErrore di esecuzione 203: memoria esaurita.\r\n");
  ::_exit(out_of_memory_exit_code);
}

void prepare_process() {
  std::set_terminate(on_terminate);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) {
        ::dup2(null_fd, fd);
        ::close(null_fd);
      }
    }
  }
  // A signal this program was started with ignored (SIGHUP under nohup,
  // SIGINT in the background of a script) stays ignored, for the program and
  // for the programs it starts, as the shell's tools keep it.
  sigemptyset(&ignored_at_start);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    struct sigaction found {};
    if (::sigaction(number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN)
      sigaddset(&ignored_at_start, number);
  }
  // No SA_RESTART: a wait in progress returns at once so the signal is seen.
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    if (!ignored_from_start(number)) install_signal(number, note_signal, 0);
  }
  install_signal(SIGPIPE, SIG_IGN, 0);
  install_signal(SIGXFSZ, SIG_IGN, 0);

  static char alternate_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);
  install_signal(SIGSEGV, on_fault, SA_ONSTACK | SA_RESETHAND);
  install_signal(SIGBUS, on_fault, SA_ONSTACK | SA_RESETHAND);
  install_signal(SIGFPE, on_fault, SA_ONSTACK | SA_RESETHAND);
  keep_room_for_starts();
}

bool ignored_from_start(int number) {
  return sigismember(&ignored_at_start, number) == 1;
}

bool break_under_way() {
  return pending_signal != 0 || ended_by_signal || command_ended_by_break();
}

void check_break() {
  if (pending_signal == 0 || ending) return;
  int number = pending_signal;
  ended_by_signal = true;
  pending_signal = 0;
  if (number == SIGINT) ctrl_break();
  ending = true;
  machine().console.end_shown_line();
  exit_program(255);
}

void ctrl_break() {
  if (!ending) {
    ending = true;
    machine().console.break_message();
  }
  exit_program(255);
}

}  // namespace dos::host

namespace dos {

void exit_program(int code) {
  static bool finished = false;
  host::ending = true;
  if (!finished) {
    finished = true;
    // As DOS at the end of a program: open files keep what was written to them.
    host::finish_machine();
  }
  ::_exit(code & 0xFF);
}

}  // namespace dos
