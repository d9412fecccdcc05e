// The typed-out help screen of vesk and its typewriter printer.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace vesk {

// The program's long title in two halves (joined by one blank): the help's
// title line shows it whole, the start-up box one half per line.
inline constexpr const char* long_title_first = "Cerca Stringa nei File e";
inline constexpr const char* long_title_second = "Taglia fino alla Seguente";

// Written in front of every line of the help, so its text begins in column 8.
inline constexpr const char* help_indent = "       ";

// Shows the help and ends the program with 2 when parameter 1 is exactly
// "?" or "/?"; otherwise returns at once without any effect.
void help_screen();

// Types one line at the cursor, after a 7-blank indent, with clicks, blinks
// and typos; Esc or space sets speed (the factor of every wait) to 0.
void type_line(const dos::bounded_string& text, std::uint8_t& speed);

}  // namespace vesk
