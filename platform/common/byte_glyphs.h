// The glyphs of code page 437 that the programs draw, one byte each, for a
// backend whose console shows those bytes as they are (DOS; a Windows
// console in code page 437 or 850, which agree on these).
#pragma once

namespace dos::glyph {
inline constexpr const char* box_top_left = "\xDA";
inline constexpr const char* box_horizontal = "\xC4";
inline constexpr const char* box_top_right = "\xBF";
inline constexpr const char* box_vertical = "\xB3";
inline constexpr const char* box_bottom_left = "\xC0";
inline constexpr const char* box_bottom_right = "\xD9";
inline constexpr const char* full_block = "\xDB";
}  // namespace dos::glyph
