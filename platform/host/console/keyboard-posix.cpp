// The keyboard: keys from the terminal of standard input in raw mode, from
// the bytes of standard input when it is no terminal, or from the DOSHOST_KEYS
// schedule; and line input with echoed editing.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/dos.h"
#include "platform/host/console/console.h"
#include "platform/host/machine.h"
#include "platform/host/outside_contact.h"
#include "platform/host/signals.h"

namespace dos::host {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// Esc counts as the Esc key.
constexpr int sequence_wait_ms = 60;
// Waiting in the background: how often to look whether we are in front.
constexpr int background_poll_ms = 100;

constexpr unsigned char code_backspace = 8;
constexpr unsigned char code_enter = 13;
constexpr unsigned char code_esc = 27;
constexpr unsigned char code_delete = 127;
constexpr std::size_t line_limit = 126;

// Bytes of the UTF-8 character that begins with lead (1 for any other byte).
std::size_t sequence_bytes(char lead) {
  auto byte = static_cast<unsigned char>(lead);
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  return 1;
}

}  // namespace

// One byte of the key descriptor into the keyboard; false when none came (end
// of input, or nothing waiting when !wait).
bool host_console::read_key_byte(bool wait) {
  if (input_ended_) return false;
  int fd = options_.key_fd;
  if (!wait) {
    pollfd ready{fd, POLLIN, 0};
    int n = ::poll(&ready, 1, 0);
    if (n <= 0) return false;
    if ((ready.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
  }
  const outside_contact::exchange contact;  // a key, or the end of the keys
  unsigned char byte = 0;
  while (true) {
    ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) {
      check_break();
      continue;
    }
    input_ended_ = true;
    return false;
  }
  if (byte == 0) {
    // A 0 and the byte after it are one extended key.
    keyboard_.push_back(0);
    unsigned char scan = 0;
    while (true) {
      ssize_t n = ::read(fd, &scan, 1);
      if (n == 1) {
        keyboard_.push_back(scan);
        break;
      }
      if (n < 0 && errno == EINTR) {
        check_break();
        continue;
      }
      input_ended_ = true;
      break;
    }
    return true;
  }
  keyboard_.push_back(byte == '\n' ? code_enter : byte);
  return true;
}

// Brings keys into the keyboard: those already there (!wait), or at least
// one, waiting for it (wait). Ends as Ctrl-Break when waiting is in vain.
void host_console::fill_keyboard(bool wait) {
  if (scheduled_) {
    // Keys due by the clock come in as typed ones do.
    const std::size_t had = keyboard_.size();
    schedule_.release(now_ms(), keyboard_);
    while (wait && keyboard_.empty()) {
      if (schedule_.used_up()) ctrl_break();
      bios_.wait_until(schedule_.next_time());
      schedule_.release(now_ms(), keyboard_);
    }
    if (keyboard_.size() != had) outside_contact::note();
    return;
  }
  if (!keys_from_terminal_) {
    if (!wait) {
      while (read_key_byte(false)) {
      }
      return;
    }
    while (keyboard_.empty()) {
      if (!read_key_byte(true)) ctrl_break();
    }
    return;
  }
  // The terminal. A key waiting already needs no terminal; with a virtual
  // screen a poll leaves the terminal alone (a pager may be reading it), so
  // only waits take keys from it.
  if (wait && !keyboard_.empty()) return;
  if (!wait && headless_ && !terminal_raw()) return;
  bool waited_behind = false;
  do {
    check_break();
    if (!take_terminal()) {
      // In the background: no keys until brought to the front. A terminal
      // that goes away meanwhile ends the wait as it does in front.
      if (!wait) return;
      if (terminal_gone(background_poll_ms)) {
        input_ended_ = true;
        ctrl_break();
      }
      waited_behind = true;
      continue;
    }
    // Back in front after a stop or a wait behind: the shell has written on
    // the terminal meanwhile.
    if (take_continued() || waited_behind) {
      waited_behind = false;
      if (resume_redraw_) resume_redraw_();
    }
    // The first keys from the terminal that is also the screen: where its
    // cursor stands is learnt now, when raw mode is ours anyway.
    if (!cursor_asked_) {
      cursor_asked_ = true;
      ask_cursor_position();
    }
    while (read_terminal(0)) {
    }
    decode_terminal_input(false);
    if (!terminal_in_.empty()) {
      // The start of a sequence: give the rest a moment to arrive.
      while (read_terminal(sequence_wait_ms)) decode_terminal_input(false);
      decode_terminal_input(true);
    }
    if (!keyboard_.empty() || !wait) return;
    if (input_ended_) ctrl_break();
    read_terminal(background_poll_ms);
  } while (keyboard_.empty());
}

bool host_console::key_pressed() {
  check_break();
  // Shown first, for whoever sends the keys; once standard input has ended
  // no key can answer what is shown, so the output stays buffered.
  if (scheduled_ || keys_from_terminal_ || !input_ended_ || !keyboard_.empty()) flush();
  fill_keyboard(false);
  check_break();
  return !keyboard_.empty();
}

unsigned char host_console::next_key() {
  check_break();
  flush();
  fill_keyboard(true);
  unsigned char code = keyboard_.front();
  keyboard_.pop_front();
  if (after_zero_) {
    after_zero_ = false;
    return code;
  }
  if (code == 0) after_zero_ = true;
  // Ctrl-C read as a key is Ctrl-Break.
  if (code == 3) ctrl_break();
  return code;
}

unsigned char host_console::read_key() {
  check_break();
  flush();
  write_snapshot();
  unsigned char code = next_key();
  end_key_wait();
  return code;
}

void host_console::end_key_wait() {
  if (headless_) give_back_terminal();
}

}  // namespace dos::host

namespace dos {

// Keys that cannot be held for want of memory cannot be answered either:
// the program ends, as when the keys end.
bool key_pressed() try { return host::machine().console.key_pressed(); } catch (const std::bad_alloc&) {
  host::out_of_memory();
}

unsigned char read_key() try { return host::machine().console.read_key(); } catch (const std::bad_alloc&) {
  host::out_of_memory();
}

bounded_string read_line() try {
  bounded_string line;
  host::check_break();
  host::host_console& console = host::machine().console;
  if (host::machine().pending_status != 0) return line;
  console.flush();
  console.write_snapshot();
  // Characters as typed; each keeps its byte count so Backspace drops a whole one.
  std::size_t lengths[host::line_limit + 1] = {};
  std::size_t characters = 0;
  auto drop_last = [&]() {
    line.truncate(line.size() - lengths[--characters]);
    console.erase_before_cursor();
  };
  unsigned sizes_seen = console.size_changes();
  // After a stop (Ctrl-Z, fg) the prompt and the answer so far are shown
  // again below what the shell wrote.
  const std::vector<host::screen_cell> prompt = console.cells_before_cursor();
  console.forget_resume();
  console.on_resume([&]() { console.redraw_line(prompt, line.data(), line.size()); });
  while (true) {
    unsigned char code = console.next_key();
    if (console.size_changes() != sizes_seen) {
      // The terminal has a new size and may have moved the text: the answer
      // starts again on a line of its own, where model and terminal agree.
      sizes_seen = console.size_changes();
      console.write_text("\r\n", 2);
      console.write_text(line.data(), line.size());
    }
    if (code == 0) {
      console.next_key();  // an extended key: ignored whole
      continue;
    }
    if (code == host::code_enter) break;
    // DEL is the Backspace of most terminals, wherever the bytes come from.
    if (code == host::code_backspace || code == host::code_delete) {
      if (characters > 0) drop_last();
      continue;
    }
    if (code == host::code_esc) {
      while (characters > 0) drop_last();
      continue;
    }
    if (code < 32) continue;
    // A UTF-8 character arrives as several bytes: they make one character.
    bool continuation = false;
    if ((code & 0xC0) == 0x80 && characters > 0) {
      std::size_t length = lengths[characters - 1];
      continuation = length < host::sequence_bytes(line[line.size() - length]);
    }
    if (!continuation && characters >= host::line_limit) continue;
    if (line.size() >= bounded_string::capacity) continue;
    line.append(static_cast<char>(code));
    if (continuation) {
      ++lengths[characters - 1];
    } else {
      lengths[characters++] = 1;
    }
    // Echoed once the character is whole (a stray byte at once).
    std::size_t length = lengths[characters - 1];
    const char* start = line.data() + line.size() - length;
    if (length == host::sequence_bytes(start[0])) console.write_text(start, length);
  }
  console.on_resume(nullptr);
  console.write_text("\r\n", 2);
  console.end_key_wait();
  return line;
} catch (const std::bad_alloc&) {
  host::out_of_memory();
}

}  // namespace dos
