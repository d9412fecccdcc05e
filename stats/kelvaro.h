// Kelvaro: counts the files of the current directory and the bytes they take.
// The routines beside the main routine, shared with the tests.
#pragma once

#include "platform/dos.h"

namespace kelvaro {

// The first line of every run without /Q and of the help.
inline constexpr const char* banner_text = "*** Kelvaro *** file e byte del direttorio, versione 1.0";

// Field widths of the list and total lines.
inline constexpr int size_width = 8;
inline constexpr int count_width = 5;
inline constexpr int total_width = 11;
// Columns the name fills on a list line, and the path on a /D total line.
inline constexpr std::size_t name_columns = 20;
inline constexpr std::size_t directory_columns = 34;

// value in decimal with "." between groups of three digits, right-aligned in width as far as it fits.
dos::bounded_string grouped_number_text(dos::long_number value, int width);

// Writes grouped_number_text(value, width); ends no line.
void write_grouped_number(dos::long_number value, int width);

// Writes the list line of one counted entry: its name padded to 20 columns, then its size.
void write_list_line(const dos::bounded_string& name, dos::long_number size);

}  // namespace kelvaro
