// Name comparison as DOS does it on the host: a-z folded, DOS wildcards that
// also serve long names, and the order in which directory searches list.
#pragma once

#include <string>
#include <string_view>

namespace dos::host {

// a-z made upper case; every other byte as it is.
inline char fold_letter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string fold_name(std::string_view name);
bool equal_folded(std::string_view a, std::string_view b);

// Listing order: a-z folded first, then the bytes themselves.
bool listing_order(std::string_view a, std::string_view b);

// A name that DOS could store: 1-8 characters, an optional dot and 1-3 more,
// none of the characters DOS refuses in a name ("." and ".." count too).
bool fits_short_name(std::string_view name);

// True when pattern ("*" and "?", a-z folded) selects name. When both fit
// the 8.3 form the choice is the one DOS makes; otherwise long names are
// matched as a DOS box on a modern system matches them.
bool wildcard_match(std::string_view pattern, std::string_view name);

// True when text holds "*" or "?".
bool has_wildcards(std::string_view text);

}  // namespace dos::host
