// The terminal side of the console: the controlling terminal as the screen
// (standard output) and as the keyboard (standard input), raw mode while keys
// are needed and the modes found given back, the incremental ANSI renderer and
// the cursor report.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>

#include "platform/dos.h"
#include "platform/host/console/console.h"
#include "platform/host/console/key_decoder.h"
#include "platform/host/outside_contact.h"
#include "platform/host/system_calls.h"

namespace dos::host {

namespace {

// Kept in statics so that a fault or signal handler can restore the
// terminal without touching anything that may be half-changed.
struct termios saved_mode {};
struct termios raw_mode {};
volatile std::sig_atomic_t saved_mode_valid = 0;
volatile std::sig_atomic_t raw_wanted = 0;    // the console has taken the terminal
volatile std::sig_atomic_t raw_in_force = 0;  // and the terminal is in raw mode now
volatile std::sig_atomic_t colours_lost = 0;  // a stop reset the colours
volatile std::sig_atomic_t colours_used = 0;  // colours were drawn: reset them at the end
volatile std::sig_atomic_t terminal_fd = -1;  // the keys' terminal, whose modes we change
volatile std::sig_atomic_t screen_fd = -1;    // the terminal drawn on
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;  // the program went on after a stop

// The descriptor is this process's controlling terminal.
bool controlling_terminal(int fd) {
  return fd >= 0 && ::isatty(fd) == 1 && ::tcgetsid(fd) == ::getsid(0);
}

// Writes the colour reset to the screen's terminal (from a handler too).
void reset_colours() {
  int fd = screen_fd;
  if (colours_used == 0 || fd < 0) return;
  static const char reset[] = "\x1b[0m";
  ssize_t ignored = ::write(fd, reset, sizeof reset - 1);
  (void)ignored;
}

// SIGWINCH: the size is read again at the next output.
void note_resize(int) {
  resized = 1;
}

// Back to raw mode after a stop, if we are in front (a program continued in
// the background waits until it is brought to the front). Set again even when
// it was never taken off: a stop the program did not see (SIGSTOP) leaves the
// terminal to the shell, which puts its own modes on it.
void resume_raw_mode() {
  int fd = terminal_fd;
  if (raw_wanted == 0 || fd < 0) return;
  if (::tcgetpgrp(fd) != ::getpgrp()) {
    raw_in_force = 0;
    return;
  }
  if (::tcsetattr(fd, TCSANOW, &raw_mode) == 0) raw_in_force = 1;
}

// Ctrl-Z: the shell gets its terminal back in its normal mode while this
// program is stopped; raw mode comes back when it goes on.
void on_stop(int) {
  int saved_errno = errno;
  int fd = terminal_fd;
  reset_colours();
  colours_lost = 1;
  if (raw_in_force != 0 && fd >= 0) {
    ::tcsetattr(fd, TCSANOW, &saved_mode);
    raw_in_force = 0;
  }
  struct sigaction mine {};
  install_signal(SIGTSTP, SIG_DFL, 0, &mine);
  sigset_t stop_set;
  sigset_t previous;
  sigemptyset(&stop_set);
  sigaddset(&stop_set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop_set, &previous);
  ::raise(SIGTSTP);  // stops here until continued
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(SIGTSTP, &mine, nullptr);
  resized = 1;
  continued = 1;
  resume_raw_mode();
  errno = saved_errno;
}

// SIGCONT: raw mode again, the size read again, and the colours and the
// screen drawn again, as the shell has used the terminal meanwhile.
void on_continue(int) {
  int saved_errno = errno;
  resized = 1;
  continued = 1;
  colours_lost = 1;
  resume_raw_mode();
  errno = saved_errno;
}

// The width of the PC's text screen.
constexpr int pc_columns = 80;

// How long the terminal has to answer a cursor position request.
constexpr int position_answer_ms = 200;

// The scan code of F3, whose modified forms look like a position report.
constexpr unsigned char function_key_3 = 61;

// Colour numbers of the PC in the order of the ANSI colours.
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void host_console::emergency_restore() {
  reset_colours();
  int fd = terminal_fd;
  if (fd >= 0 && saved_mode_valid != 0 && raw_in_force != 0) {
    ::tcsetattr(fd, TCSANOW, &saved_mode);
    raw_in_force = 0;
  }
}

// Nothing here changes the terminal: it is only asked what it is.
void host_console::open_terminal() {
  if (controlling_terminal(options_.stream_fd)) {
    headless_ = false;
    draw_fd_ = options_.stream_fd;
    screen_fd = draw_fd_;
    install_signal(SIGWINCH, note_resize, SA_RESTART);
    resized = 1;
    follow_resize();
  }
  if (!scheduled_ && controlling_terminal(options_.key_fd)) {
    keys_from_terminal_ = true;
    tty_fd_ = options_.key_fd;
    terminal_fd = tty_fd_;
  }
  if (!headless_ || keys_from_terminal_) {
    install_signal(SIGTSTP, on_stop, SA_RESTART);
    install_signal(SIGCONT, on_continue, SA_RESTART);
  }
}

void host_console::close_terminal() {
  terminal_fd = -1;
  screen_fd = -1;
  saved_mode_valid = 0;
  tty_fd_ = -1;
  draw_fd_ = -1;
}

// The screen is never narrower than the PC's 80 columns, which the programs
// lay out for; on a narrower terminal the columns past its edge are clipped.
void host_console::follow_resize() {
  if (draw_fd_ < 0 || resized == 0) return;
  resized = 0;
  struct winsize size {};
  if (::ioctl(draw_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    if (size.ws_col != terminal_columns_ || size.ws_row != screen_.height()) ++size_changes_;
    try {
      screen_.resize(std::max<int>(size.ws_col, pc_columns), size.ws_row, text_attribute);
      terminal_columns_ = size.ws_col;
    } catch (const std::bad_alloc&) {
      // No memory for the new size: the model keeps the old one.
    }
    note_clipped_cursor();
  }
}

int host_console::visible_width() const {
  if (headless_ || terminal_columns_ <= 0) return screen_.width();
  return std::min(terminal_columns_, screen_.width());
}

void host_console::sync_clipped_cursor() {
  if (!cursor_clipped_ || headless_) return;
  const int column = screen_.column();
  if (column >= visible_width()) return;
  cursor_clipped_ = false;
  if (!options_.dumb_terminal) {
    draw("\x1b[" + std::to_string(column + 1) + "G");
    return;
  }
  // Without cursor moves: back to column 1 and the row drawn again up to the cursor.
  draw("\r");
  for (int c = 0; c < column; ++c) {
    char32_t shown = picture_glyph(screen_.at(c, screen_.row()).ch);
    append_utf8(terminal_out_, shown == 0 ? U' ' : shown);
  }
}

void host_console::note_clipped_cursor() {
  if (!headless_ && screen_.column() >= visible_width()) cursor_clipped_ = true;
}

bool host_console::in_foreground() const {
  return tty_fd_ >= 0 && ::tcgetpgrp(tty_fd_) == ::getpgrp();
}

// Raw mode with signals left on; only in the foreground, so a program started
// in the background neither stops on the terminal nor takes its keys. The
// modes are read anew each time: they are what is given back.
bool host_console::take_terminal() {
  if (!keys_from_terminal_) return false;
  if (raw_wanted != 0 && raw_in_force != 0) return true;
  if (!in_foreground()) return false;
  if (raw_wanted != 0 && saved_mode_valid != 0) {
    // Taken already, and left by a stop or a wait in the background: the
    // modes found at first are still the ones to give back.
    if (::tcsetattr(tty_fd_, TCSANOW, &raw_mode) != 0) return false;
    raw_in_force = 1;
    return true;
  }
  saved_mode_valid = 0;
  if (::tcgetattr(tty_fd_, &saved_mode) != 0) return false;
  saved_mode_valid = 1;
  keys_taken_ = true;
  raw_mode = saved_mode;
  raw_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw_mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
  // A read never waits: input that poll saw can be gone by the read (Ctrl-C
  // flushes it), and a blocking read would then wait for the next key.
  raw_mode.c_cc[VMIN] = 0;
  raw_mode.c_cc[VTIME] = 0;
  // The flags first: a signal between the two still restores.
  raw_wanted = 1;
  raw_in_force = 1;
  if (::tcsetattr(tty_fd_, TCSANOW, &raw_mode) != 0) {
    raw_wanted = 0;
    raw_in_force = 0;
    return false;
  }
  return true;
}

void host_console::give_back_terminal() {
  if (raw_wanted == 0 && raw_in_force == 0) return;
  raw_wanted = 0;
  if (raw_in_force != 0 && tty_fd_ >= 0) ::tcsetattr(tty_fd_, TCSANOW, &saved_mode);
  raw_in_force = 0;
}

bool host_console::terminal_raw() const {
  return tty_fd_ >= 0 && raw_in_force != 0;
}

void host_console::draw(const char* text) {
  terminal_out_ += text;
}

void host_console::draw_attribute(std::uint8_t attribute) {
  if (colours_lost != 0) {
    colours_lost = 0;
    drawn_attribute_ = -1;
  }
  if (options_.no_color || drawn_attribute_ == attribute) return;
  drawn_attribute_ = attribute;
  colours_used = 1;
  if (attribute == normal_attribute) {
    draw("\x1b[0m");
    return;
  }
  if (attribute == (normal_attribute | 0x08)) {
    draw("\x1b[0;1m");
    return;
  }
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string((foreground >= 8 ? 90 : 30) + ansi_of_pc[foreground & 7]);
  // A black background is the terminal's own, light or dark.
  if (background != 0) {
    sgr += ";";
    sgr += std::to_string(40 + ansi_of_pc[background]);
  }
  if ((attribute & 0x80) != 0) sgr += ";5";
  sgr += "m";
  draw(sgr);
}

bool host_console::terminal_echoes_controls() const {
  struct termios mode {};
  if (draw_fd_ < 0 || ::tcgetattr(draw_fd_, &mode) != 0) return false;
  const tcflag_t echoes = ECHO | ECHOCTL | ISIG;
  return (mode.c_lflag & echoes) == echoes;
}

int host_console::echoed_columns(std::size_t from) const {
  if (saved_mode_valid == 0 || (saved_mode.c_lflag & ECHO) == 0) return 0;
  int columns = 0;
  for (std::size_t at = from; at < terminal_in_.size(); ++at) {
    const auto byte = static_cast<unsigned char>(terminal_in_[at]);
    // A line end or a tab moves the terminal's cursor elsewhere.
    if (byte == '\r' || byte == '\n' || byte == '\t') return -1;
    if (byte < 32 || byte == 127) {
      if ((saved_mode.c_lflag & ECHOCTL) == 0) return -1;
      columns += 2;  // shown as ^X
    } else if ((byte & 0xC0) != 0x80) {
      ++columns;  // one a character, not a byte
    }
  }
  return columns;
}

bool host_console::take_continued() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

bool host_console::terminal_gone(int timeout_ms) const {
  // No events asked: a hang-up is reported all the same, keys for the
  // program in front are not.
  pollfd watch{tty_fd_, 0, 0};
  int ready = ::poll(&watch, 1, timeout_ms);
  if (ready > 0) outside_contact::note();
  return ready > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void host_console::draw_cursor_position() {
  if (options_.dumb_terminal) return;
  draw("\x1b[" + std::to_string(screen_.row() + 1) + ";" + std::to_string(screen_.column() + 1) + "H");
}

// Reads what the terminal has sent within timeout_ms; false when nothing came.
bool host_console::read_terminal(int timeout_ms) {
  pollfd wait{tty_fd_, POLLIN, 0};
  int ready = ::poll(&wait, 1, timeout_ms);
  if (ready > 0) outside_contact::note();
  if (ready <= 0 || (wait.revents & POLLIN) == 0) {
    if (ready > 0 && (wait.revents & (POLLHUP | POLLERR)) != 0) input_ended_ = true;
    return false;
  }
  char buffer[256];
  ssize_t n = ::read(tty_fd_, buffer, sizeof buffer);
  outside_contact::note();
  // A terminal that is gone (hung up, closed) gives no more keys; in raw
  // mode a read of nothing is only nothing, unless poll saw the hang-up.
  const bool hung_up = (wait.revents & (POLLHUP | POLLERR)) != 0;
  if ((n == 0 && hung_up) || (n < 0 && errno != EINTR && errno != EAGAIN)) input_ended_ = true;
  if (n <= 0) return false;
  terminal_in_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// Turns complete key sequences of terminal_in_ into keyboard codes.
void host_console::decode_terminal_input(bool at_end) {
  while (!terminal_in_.empty()) {
    decoded_key key;
    auto* data = reinterpret_cast<const unsigned char*>(terminal_in_.data());
    std::size_t used = decode_key(data, terminal_in_.size(), !at_end, key);
    if (used == 0) return;
    terminal_in_.erase(0, used);
    switch (key.kind) {
      case decoded_key::key_kind::plain:
        keyboard_.push_back(key.code);
        break;
      case decoded_key::key_kind::extended:
        keyboard_.push_back(0);
        keyboard_.push_back(key.code);
        break;
      case decoded_key::key_kind::ctrl_break:
        keyboard_.push_back(3);
        break;
      case decoded_key::key_kind::position:
        if (position_awaited_) {
          // A late answer to our question.
          position_awaited_ = false;
          if (key.row >= 1 && key.column >= 1 && screen_.move_to(key.column, key.row))
            cursor_clipped_ = false;
        } else {
          // Unasked, the same bytes are F3 with Shift, Ctrl or Alt.
          keyboard_.push_back(0);
          keyboard_.push_back(function_key_3);
        }
        break;
      case decoded_key::key_kind::dropped:
        break;
    }
  }
}

// Asks the terminal where its cursor is, so the model starts where the text
// really stands. Keys typed meanwhile stay for the program.
bool host_console::ask_cursor_position() {
  // A terminal that never answers (script, expect, a serial line) would cost
  // the wait at every question: after one unanswered, the model's own count
  // is all there is.
  if (headless_ || !terminal_raw() || options_.dumb_terminal || position_unanswered_) return false;
  position_awaited_ = false;
  static const char request[] = "\x1b[6n";
  flush();
  ssize_t ignored = ::write(draw_fd_, request, sizeof request - 1);
  (void)ignored;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(position_answer_ms);
  std::string keep;
  while (true) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!read_terminal(static_cast<int>(left.count()))) {
      if (input_ended_) break;
      continue;
    }
    // Look for ESC [ row ; column R in what has come.
    std::size_t at = terminal_in_.find("\x1b[");
    bool found = false;
    while (at != std::string::npos) {
      decoded_key key;
      auto* data = reinterpret_cast<const unsigned char*>(terminal_in_.data() + at);
      std::size_t used = decode_key(data, terminal_in_.size() - at, true, key);
      if (used > 0 && key.kind == decoded_key::key_kind::position) {
        if (key.row >= 1 && key.column >= 1 && screen_.move_to(key.column, key.row)) cursor_clipped_ = false;
        terminal_in_.erase(at, used);
        found = true;
        break;
      }
      at = terminal_in_.find("\x1b[", at + 1);
    }
    if (found) return true;
  }
  // No answer in time: keep our own count, and take the answer if it comes.
  position_awaited_ = true;
  position_unanswered_ = true;
  return false;
}

}  // namespace dos::host
