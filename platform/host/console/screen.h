// The screen model: a grid of cells (a character as a Unicode code point and
// its attribute byte) with the BIOS cursor, wrapping and scrolling. Both the
// terminal renderer and the headless screen work from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/console/text_decoder.h"

namespace dos::host {

struct screen_cell {
  char32_t ch = U' ';
  std::uint8_t attribute = 0x07;
  // Set as well, so that a cell is one whole word: a row is blanked, and
  // text put in, several cells at a time.
  std::uint8_t unused[3] = {};
};

static_assert(sizeof(screen_cell) == 8);

class screen_model {
 public:
  screen_model(int width = 80, int height = 25, std::uint8_t attribute = 0x07);

  int width() const { return width_; }
  int height() const { return height_; }
  int column() const { return column_; }  // from 0
  int row() const { return row_; }        // from 0
  const screen_cell& at(int column, int row) const;

  // Writes a glyph at the cursor and moves on; true when that wrapped the
  // cursor to the next row (scrolling when it was the last).
  bool put(char32_t ch, std::uint8_t attribute);
  // The same for each of count printable ASCII characters.
  void put_ascii(const char* text, std::size_t count, std::uint8_t attribute);
  // Code 10: next row, same column, scrolling at the bottom.
  void line_feed(std::uint8_t attribute);
  // Code 13.
  void carriage_return() { column_ = 0; }
  // Code 8: one column left, never past the first.
  void backspace();
  // Moves the cursor (from 1); false, and nothing moves, outside the screen.
  bool move_to(int x, int y);
  // Blanks every cell and homes the cursor.
  void clear(std::uint8_t attribute);
  // Blanks from the cursor to the end of its row; the cursor stays.
  void clear_to_end_of_line(std::uint8_t attribute);
  // Takes a new size, keeping what fits (top left) and the cursor inside.
  void resize(int width, int height, std::uint8_t attribute);

 private:
  void scroll_up(std::uint8_t attribute);
  // The first cell of a screen row: rows are a ring, so that scrolling
  // blanks one row instead of moving all of them.
  std::vector<screen_cell>::iterator row_start(int row);
  int width_;
  int height_;
  int column_ = 0;
  int row_ = 0;
  int top_ = 0;  // the row of cells_ shown at the top
  std::vector<screen_cell> cells_;
};

}  // namespace dos::host
