// A small DOS program that drives the console for the tests: its first
// parameter names what it does.
#include <csignal>
#include <fstream>
#include <sstream>

#include "platform/dos.h"

namespace {

// The decimal number of a parameter (0 for none).
long number_of(const dos::bounded_string& text) {
  long value = 0;
  for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Every key read, as its code and a blank, until "q".
void echo_keys() {
  while (true) {
    unsigned char code = dos::read_key();
    dos::write_number(code);
    dos::write_char(' ');
    if (code == 'q') return;
  }
}

// Two edited lines, each shown in brackets.
void read_lines() {
  for (int i = 0; i < 2; ++i) {
    dos::bounded_string line = dos::read_line();
    dos::write_text("[");
    dos::write_text(line);
    dos::write_text("]");
    dos::new_line();
  }
}

// The keys waiting, as codes, then a wait that finds none.
void pressed_keys() {
  while (dos::key_pressed()) {
    dos::write_number(dos::read_key());
    dos::write_char(' ');
  }
  dos::write_text("end");
  dos::read_key();
}

// Tones, repeats and silences on the virtual clock.
void tones() {
  dos::sound(440);
  dos::delay(100);
  dos::sound(440);
  dos::sound(18);
  dos::sound(880);
  dos::delay(50);
  dos::no_sound();
  dos::no_sound();
  dos::delay(10);
  dos::sound(19);
  dos::delay(5);
  dos::no_sound();
}

// Colours and cursor moves, then a key wait (a snapshot).
void colours() {
  dos::set_text_color(14);
  dos::set_text_background(1);
  dos::write_text("ab");
  dos::restore_normal_attribute();
  dos::goto_xy(79, 2);
  dos::write_text("xyz");
  dos::goto_xy(90, 3);
  dos::write_text(dos::glyph::full_block);
  dos::write_char(static_cast<char>(0xB0));
  dos::goto_xy(dos::cursor_x() - 1, dos::cursor_y());  // back onto the B0
  dos::write_char('*');
  dos::read_key();
  dos::set_text_mode(3);
}

// Four keys, each followed by a tone, so the speaker log shows the clock
// time at which each was taken.
void timed_keys() {
  for (unsigned i = 1; i <= 4; ++i) {
    dos::delay(10);
    unsigned char code = dos::read_key();
    dos::sound(100 * i);
    dos::write_number(code);
    dos::write_char(' ');
  }
  dos::write_text("done");
  dos::new_line();
}

// Standard output as Kelvaro has it.
void standard_output() {
  dos::write_text("screen ");
  dos::write_dos_text("dos text$not this");
  dos::use_standard_output();
  dos::write_text(" then", 6);
  dos::new_line();
}

// A prompt, then a key wait (for Ctrl-C from a terminal).
void wait_key() {
  dos::set_text_color(12);
  dos::write_text("ready>");
  unsigned char code = dos::read_key();
  dos::restore_normal_attribute();
  dos::write_text("got ");
  dos::write_number(code);
  dos::new_line();
}

// A prompt, a key, then a fault (as a division by zero would give).
void fault_after_key() {
  dos::set_text_color(10);
  dos::write_text("ready>");
  dos::read_key();
  std::raise(SIGFPE);
}

// A prompt of 34 characters, then one edited line shown in brackets.
void prompt_line() {
  dos::write_text("Stringa da Cercare (\"_\"=spazio) = ");
  dos::bounded_string line = dos::read_line();
  dos::write_text("[");
  dos::write_text(line);
  dos::write_text("]");
  dos::new_line();
}

// DOS text with a NUL in it, as vesk writes an extraction name.
void nul_text() {
  dos::write_dos_text("--> ESTIRPAT.001\0$");
  dos::write_text("Errore");
  dos::new_line();
}

// With "keys": a key poll first, so the program takes keys from the
// terminal. Then a started program (parameter 3, a DOS path) and a key wait.
void start_child() {
  const bool keys = dos::param_str(2) == "keys";
  if (keys) dos::key_pressed();
  dos::exec_program(dos::param_str(3), dos::bounded_string(" hi"));
  dos::write_text("after");
  if (keys) dos::read_key();
}

// One tone held for the milliseconds of parameter 2 at the Hz of
// parameter 3, on the clock in use.
void held_tone() {
  dos::write_text("tone>");
  dos::sound(static_cast<unsigned>(number_of(dos::param_str(3))));
  dos::delay(static_cast<unsigned>(number_of(dos::param_str(2))));
  dos::no_sound();
  dos::delay(50);
  dos::write_text("<done");
  dos::new_line();
}

// Whether the sound library is in this process, before and after a tone.
void sound_library() {
  auto loaded = []() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libasound") != std::string::npos;
  };
  dos::write_text(loaded() ? "before yes " : "before no ");
  dos::sound(440);
  dos::delay(20);
  dos::no_sound();
  dos::write_text(loaded() ? "after yes" : "after no");
  dos::new_line();
}

// Recursion deeper than any stack: the stack overflows.
int overflow(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth > (1 << 30)) return frame[0];
  return overflow(depth + 1) + frame[0];
}

// Random numbers after randomize.
void random_numbers() {
  dos::randomize();
  for (int i = 0; i < 8; ++i) {
    dos::write_number(dos::random(1000));
    dos::write_char(' ');
  }
}

}  // namespace

void dos::program_main() {
  bounded_string mode = param_str(1);
  if (mode == "keys") echo_keys();
  if (mode == "lines") read_lines();
  if (mode == "pressed") pressed_keys();
  if (mode == "tones") tones();
  if (mode == "colours") colours();
  if (mode == "timed") timed_keys();
  if (mode == "stdout") standard_output();
  if (mode == "wait") wait_key();
  if (mode == "random") random_numbers();
  if (mode == "fault") fault_after_key();
  if (mode == "overflow") write_number(overflow(0));
  if (mode == "prompt") prompt_line();
  if (mode == "nul") nul_text();
  if (mode == "child") start_child();
  if (mode == "tone") held_tone();
  if (mode == "library") sound_library();
  exit_program(param_count() > 1 ? 7 : 0);
}
