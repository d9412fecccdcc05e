// Small habits every program shares, written once over the seam: the keys
// and colours they name, one whole keystroke, upper-casing and switches.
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

}  // namespace dos
