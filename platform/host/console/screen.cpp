// The screen model: cells, cursor, wrapping and scrolling.
#include "platform/host/console/screen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dos::host {

screen_model::screen_model(int width, int height, std::uint8_t attribute)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      cells_(static_cast<std::size_t>(width_ * height_), screen_cell{U' ', attribute}) {}

namespace {

// The row of the ring that shows as row (both below height).
int ring_row(int top, int row, int height) {
  const int at = top + row;
  return at < height ? at : at - height;
}

// A cell as the one word it is in memory.
std::uint64_t cell_word(char32_t ch, std::uint8_t attribute) {
  const screen_cell cell{ch, attribute};
  std::uint64_t word = 0;
  std::memcpy(&word, &cell, sizeof word);
  return word;
}

// Puts count cells from cells on, blank or with the ASCII characters of
// text, in attribute. Stored as whole words, so that the compiler puts
// several at a time, where the stores of a cell's members go one by one.
void put_words(screen_cell* cells, std::size_t count, std::uint8_t attribute, const char* text) {
  auto* const out = reinterpret_cast<unsigned char*>(cells);
  const std::uint64_t blank = cell_word(text == nullptr ? U' ' : 0, attribute);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t cell = blank;
    if (text != nullptr) {
      const auto c = static_cast<unsigned char>(text[i]);
      // The character comes first in a cell: where the host keeps a word's
      // low byte first, it is that byte.
      if constexpr (std::endian::native == std::endian::little && offsetof(screen_cell, ch) == 0) {
        cell = blank | c;
      } else {
        cell = cell_word(c, attribute);
      }
    }
    std::memcpy(out + i * sizeof cell, &cell, sizeof cell);
  }
}

}  // namespace

const screen_cell& screen_model::at(int column, int row) const {
  return cells_[static_cast<std::size_t>(ring_row(top_, row, height_) * width_ + column)];
}

std::vector<screen_cell>::iterator screen_model::row_start(int row) {
  return cells_.begin() + ring_row(top_, row, height_) * width_;
}

void screen_model::scroll_up(std::uint8_t attribute) {
  // The top row leaves and comes back, blank, as the bottom one.
  put_words(&*row_start(0), static_cast<std::size_t>(width_), attribute, nullptr);
  top_ = (top_ + 1) % height_;
}

bool screen_model::put(char32_t ch, std::uint8_t attribute) {
  row_start(row_)[column_] = screen_cell{ch, attribute};
  if (++column_ < width_) return false;
  column_ = 0;
  line_feed(attribute);
  return true;
}

void screen_model::put_ascii(const char* text, std::size_t count, std::uint8_t attribute) {
  while (count > 0) {
    const std::size_t take = std::min(count, static_cast<std::size_t>(width_ - column_));
    put_words(&*(row_start(row_) + column_), take, attribute, text);
    column_ += static_cast<int>(take);
    text += take;
    count -= take;
    if (column_ == width_) {
      column_ = 0;
      line_feed(attribute);
    }
  }
}

void screen_model::line_feed(std::uint8_t attribute) {
  if (row_ + 1 < height_) {
    ++row_;
  } else {
    scroll_up(attribute);
  }
}

void screen_model::backspace() {
  if (column_ > 0) --column_;
}

bool screen_model::move_to(int x, int y) {
  if (x < 1 || y < 1 || x > width_ || y > height_) return false;
  column_ = x - 1;
  row_ = y - 1;
  return true;
}

void screen_model::clear(std::uint8_t attribute) {
  std::fill(cells_.begin(), cells_.end(), screen_cell{U' ', attribute});
  column_ = 0;
  row_ = 0;
  top_ = 0;
}

void screen_model::clear_to_end_of_line(std::uint8_t attribute) {
  std::fill(row_start(row_) + column_, row_start(row_) + width_, screen_cell{U' ', attribute});
}

void screen_model::resize(int width, int height, std::uint8_t attribute) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  std::vector<screen_cell> fresh(static_cast<std::size_t>(width * height), screen_cell{U' ', attribute});
  for (int r = 0; r < std::min(height, height_); ++r) {
    for (int c = 0; c < std::min(width, width_); ++c) {
      fresh[static_cast<std::size_t>(r * width + c)] = at(c, r);
    }
  }
  cells_ = std::move(fresh);
  top_ = 0;
  width_ = width;
  height_ = height;
  column_ = std::min(column_, width_ - 1);
  row_ = std::min(row_, height_ - 1);
}

}  // namespace dos::host
