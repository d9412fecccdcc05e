// The screen model: cells, cursor, wrapping and scrolling.
#include "platform/host/console/screen.h"

#include <algorithm>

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

}  // namespace

const screen_cell& screen_model::at(int column, int row) const {
  return cells_[static_cast<std::size_t>(ring_row(top_, row, height_) * width_ + column)];
}

std::vector<screen_cell>::iterator screen_model::row_start(int row) {
  return cells_.begin() + ring_row(top_, row, height_) * width_;
}

void screen_model::scroll_up(std::uint8_t attribute) {
  // The top row leaves and comes back, blank, as the bottom one.
  std::fill(row_start(0), row_start(0) + width_, screen_cell{U' ', attribute});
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
    auto cell = row_start(row_) + column_;
    for (std::size_t i = 0; i < take; ++i)
      cell[static_cast<long>(i)] = screen_cell{static_cast<char32_t>(text[i]), attribute};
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
