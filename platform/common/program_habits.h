// Small habits every program shares, written once over the seam: the keys
// and colours they name, one whole keystroke, the pause, upper-casing, the
// switches and the wrong-switch error, and the host's own habits (--help, host
// paths as commands).
#pragma once

#include "platform/dos.h"

namespace dos {

// ---- Codes read_key gives.
inline constexpr unsigned char key_extended = 0;  // the first code of an extended key
inline constexpr unsigned char key_enter = 13;
inline constexpr unsigned char key_escape = 27;
inline constexpr unsigned char key_space = 32;

// ---- Colours of set_text_color and set_text_background.
inline constexpr int colour_black = 0;
inline constexpr int colour_green = 2;
inline constexpr int colour_light_green = 10;
inline constexpr int colour_light_cyan = 11;
inline constexpr int colour_light_red = 12;
inline constexpr int colour_yellow = 14;
inline constexpr int colour_white = 15;

// Waits for one keystroke and gives its first code; an extended key is taken
// whole (its scan code read and dropped) and gives key_extended.
unsigned char read_keystroke();

// Where the cursor waits for the key of a pause: behind the prompt, back at
// the start of its row (what comes next overwrites the prompt), or on the
// line below it.
enum class pause_wait : unsigned char { after_prompt, row_start, next_line };

// The runners' prompt.
inline constexpr const char* key_prompt = "[premere un tasto]";

// Writes prompt, places the cursor as wait says and takes one whole keystroke;
// gives its first code. Inline, so that each program carries only its own way
// of waiting (the drive runners have a few bytes to spare on DOS).
inline unsigned char pause_for_key(const char* prompt, pause_wait wait) {
  write_text(prompt);
  if (wait == pause_wait::row_start) write_char('\r');
  if (wait == pause_wait::next_line) new_line();
  return read_keystroke();
}

// Turns a-z into A-Z in place; every other character stays.
void upper_case_text(bounded_string& text);

// Parameter index (from 1), passed through upper_case_text, into text. Out of
// line and into the caller's string, so that no temporary of it stays in the
// caller's frame (the drive runners' whole stack is 2 KB on DOS).
void upper_parameter(int index, bounded_string& text);

// True when the parameter begins with "/" or "-".
bool is_switch(const bounded_string& parameter);
// The letter that judges a switch: its second character with a-z folded to
// A-Z, or 0 when it has none.
char switch_letter(const bounded_string& parameter);

// True when parameter begins with "/" and holds another "/" after it: a host
// path such as /usr/bin/ls.
bool is_host_path(const bounded_string& parameter);

// True when a parameter that stands where the command word may stand is a
// switch. On the host, a host path there is the command, not a switch.
inline bool is_switch_before_command(const bounded_string& parameter) {
  if constexpr (host_habits) return is_switch(parameter) && !is_host_path(parameter);
  return is_switch(parameter);
}

// What read_switch gives for a parameter that is no switch.
inline constexpr int not_a_switch = -1;

// Where a parameter stands: anywhere (Kelvaro's, all switches), or where the
// command word may stand (the runners', where a host path is the command).
enum class switch_place : unsigned char { anywhere, before_command };

// The switch parser of every program that has switches: parameter index,
// upper-cased, into word; gives the letter that judges it as a switch (its
// second character, 0 when it has none), or not_a_switch. What each letter
// does, and what an unknown one does, is the program's own.
// Inline for the same reason as pause_for_key.
inline int read_switch(int index, bounded_string& word, switch_place place) {
  upper_parameter(index, word);
  const bool found = place == switch_place::before_command ? is_switch_before_command(word) : is_switch(word);
  return found ? static_cast<unsigned char>(word[1]) : not_a_switch;
}

// Ends the program after a wrong switch: "<program>: parametro errato in
// posizione " and the position (from 1), a line end, exit code 2.
[[noreturn]] void parameter_error(const char* program, int position);

// What a lone parameter asks for with the host's habit: --help or -h the
// usage, --version the banner and version.
enum class habit_request : unsigned char { none, usage, version };
habit_request host_habit_request();

// The request of the command line, none on DOS (whose users type "/?"), so
// that DOS programs carry neither the test nor the texts it leads to.
inline habit_request lone_habit_request() {
  if constexpr (host_habits) return host_habit_request();
  return habit_request::none;
}

// Writes each line and ends it: the lines of a usage and its "on Linux"
// notes. Inline: as small on DOS as the loop it stands for.
inline void write_lines(const char* const* lines, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    write_text(lines[i]);
    new_line();
  }
}

}  // namespace dos
