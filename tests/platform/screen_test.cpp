// The screen model as the BIOS has it (wrap, scroll, the control codes,
// cursor moves) and the way text bytes become cells.
#include "platform/host/console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

using dos::host::screen_model;
using dos::host::text_decoder;

std::string row_text(const screen_model& screen, int row) {
  std::string out;
  for (int c = 0; c < screen.width(); ++c) dos::host::append_utf8(out, screen.at(c, row).ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void put_ascii(screen_model& screen, const std::string& text, std::uint8_t attribute) {
  for (char c : text) screen.put(static_cast<unsigned char>(c), attribute);
}

TEST(ScreenModel, WrapsAtTheLastColumnAtOnce) {
  screen_model screen(10, 3);
  put_ascii(screen, "123456789", 0x07);
  EXPECT_EQ(screen.column(), 9);
  EXPECT_TRUE(screen.put(U'X', 0x07));  // the last column moves the cursor on
  EXPECT_EQ(screen.column(), 0);
  EXPECT_EQ(screen.row(), 1);
  screen.carriage_return();  // acts on the new row, not the old one
  screen.put(U'Y', 0x07);
  EXPECT_EQ(row_text(screen, 0), "123456789X");
  EXPECT_EQ(row_text(screen, 1), "Y");
}

TEST(ScreenModel, ScrollsAtTheBottomWithABlankRowInTheCurrentAttribute) {
  screen_model screen(4, 2);
  put_ascii(screen, "ab", 0x07);
  screen.line_feed(0x07);
  screen.carriage_return();
  put_ascii(screen, "cd", 0x1E);
  EXPECT_EQ(screen.row(), 1);
  screen.line_feed(0x4F);
  EXPECT_EQ(row_text(screen, 0), "cd");
  EXPECT_EQ(screen.at(0, 0).attribute, 0x1E);
  EXPECT_EQ(row_text(screen, 1), "");
  for (int c = 0; c < 4; ++c) EXPECT_EQ(screen.at(c, 1).attribute, 0x4F);
  EXPECT_EQ(screen.column(), 2);  // a line feed keeps the column
  // Wrapping off the last cell of the screen scrolls as well.
  put_ascii(screen, "ef", 0x07);
  EXPECT_EQ(row_text(screen, 0), "  ef");
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 0);
}

TEST(ScreenModel, BackspaceStopsAtTheFirstColumn) {
  screen_model screen(10, 2);
  put_ascii(screen, "ab", 0x07);
  for (int i = 0; i < 4; ++i) screen.backspace();
  EXPECT_EQ(screen.column(), 0);
  EXPECT_EQ(screen.row(), 0);
  EXPECT_EQ(row_text(screen, 0), "ab");  // it moves, it does not erase
}

TEST(ScreenModel, MovesInsideTheScreenOnly) {
  screen_model screen(80, 25);
  struct test_case {
    int x, y;
    bool moves;
  };
  const std::vector<test_case> cases = {{1, 1, true},  {80, 25, true}, {0, 5, false},  {81, 5, false},
                                        {5, 0, false}, {5, 26, false}, {-1, -1, false}};
  for (const test_case& c : cases) {
    ASSERT_TRUE(screen.move_to(40, 12));
    EXPECT_EQ(screen.move_to(c.x, c.y), c.moves) << c.x << "," << c.y;
    EXPECT_EQ(screen.column(), c.moves ? c.x - 1 : 39) << c.x << "," << c.y;
    EXPECT_EQ(screen.row(), c.moves ? c.y - 1 : 11) << c.x << "," << c.y;
  }
}

TEST(ScreenModel, ClearsHomeOrKeepTheCursor) {
  screen_model screen(6, 2);
  put_ascii(screen, "abcdef", 0x07);
  put_ascii(screen, "ghij", 0x07);
  screen.move_to(2, 2);
  screen.clear_to_end_of_line(0x20);
  EXPECT_EQ(row_text(screen, 1), "g");
  EXPECT_EQ(screen.at(1, 1).attribute, 0x20);
  EXPECT_EQ(screen.at(0, 1).attribute, 0x07);
  EXPECT_EQ(screen.column(), 1);
  screen.clear(0x17);
  EXPECT_EQ(row_text(screen, 0), "");
  EXPECT_EQ(screen.at(5, 1).attribute, 0x17);
  EXPECT_EQ(screen.column(), 0);
  EXPECT_EQ(screen.row(), 0);
}

TEST(ScreenModel, ResizeKeepsTheTopLeftAndTheCursorInside) {
  screen_model screen(10, 5);
  put_ascii(screen, "hello", 0x07);
  screen.move_to(9, 5);
  screen.resize(4, 2, 0x07);
  EXPECT_EQ(row_text(screen, 0), "hell");
  EXPECT_EQ(screen.column(), 3);
  EXPECT_EQ(screen.row(), 1);
}

// Runs of ASCII written at once, and scrolls past the first rows many times
// over, leave the screen as character-by-character writes do.
TEST(ScreenModel, RunsAndLongScrollsLeaveTheCellsOfSingleWrites) {
  const std::string lines[] = {"- D:\\F001.TXT - Stringa NON Trovata.", "", "0123456789ABCDEFGHIJ", "ab"};
  screen_model runs(12, 4);
  screen_model singles(12, 4);
  for (int step = 0; step < 200; ++step) {
    const std::string& text = lines[step % std::size(lines)];
    const auto attribute = static_cast<std::uint8_t>(0x07 + step % 3);
    runs.put_ascii(text.data(), text.size(), attribute);
    put_ascii(singles, text, attribute);
    for (screen_model* screen : {&runs, &singles}) {
      if (step % 7 == 3) {
        screen->move_to(3, 2);
        screen->clear_to_end_of_line(0x1E);
      } else if (step % 50 == 49) {
        screen->clear(0x07);
      } else {
        screen->carriage_return();
        screen->line_feed(attribute);
      }
    }
    ASSERT_EQ(runs.column(), singles.column()) << step;
    ASSERT_EQ(runs.row(), singles.row()) << step;
    for (int row = 0; row < 4; ++row) {
      ASSERT_EQ(row_text(runs, row), row_text(singles, row)) << step << " row " << row;
      for (int column = 0; column < 12; ++column)
        ASSERT_EQ(runs.at(column, row).attribute, singles.at(column, row).attribute) << step;
    }
  }
  // Numbered lines: the screen shows the last ones, in order.
  runs.clear(0x07);
  for (int line = 0; line < 30; ++line) {
    const std::string text = "L" + std::to_string(line);
    runs.put_ascii(text.data(), text.size(), 0x07);
    runs.carriage_return();
    runs.line_feed(0x07);
  }
  EXPECT_EQ(row_text(runs, 0), "L27");
  EXPECT_EQ(row_text(runs, 1), "L28");
  EXPECT_EQ(row_text(runs, 2), "L29");
  EXPECT_EQ(row_text(runs, 3), "");
  // A resize after the rows have gone round keeps the rows as shown.
  runs.resize(5, 3, 0x07);
  EXPECT_EQ(row_text(runs, 0), "L27");
  EXPECT_EQ(row_text(runs, 2), "L29");
}

// What each byte string shows as, cell by cell.
std::vector<char32_t> decode_all(const std::vector<std::string>& pieces) {
  text_decoder decoder;
  std::vector<char32_t> cells;
  auto sink = [&cells](const text_decoder::text_unit& unit) { cells.push_back(unit.ch); };
  for (const std::string& piece : pieces) decoder.feed(piece.data(), piece.size(), sink);
  decoder.finish(sink);
  return cells;
}

TEST(TextDecoder, UTF8CharactersAreOneCellOtherBytesCodePage437) {
  struct test_case {
    std::vector<std::string> pieces;
    std::vector<char32_t> cells;
  };
  const std::vector<test_case> cases = {
      {{"ab"}, {U'a', U'b'}},
      {{dos::glyph::box_top_left, dos::glyph::full_block}, {U'\u250C', U'\u2588'}},
      {{"caff\xC3\xA8"}, {U'c', U'a', U'f', U'f', U'\u00E8'}},
      // C4 BF is valid UTF-8: why the frame glyphs come as constants.
      {{"\xC4\xBF"}, {U'\u013F'}},
      // Stray bytes: each its code page 437 glyph.
      {{"\xB0x"}, {U'\u2591', U'x'}},
      {{"\xE2\x94"}, {U'\u0393', U'\u00F6'}},                 // unfinished at the end
      {{"\xED\xA0\x80"}, {U'\u03C6', U'\u00E1', U'\u00C7'}},  // a surrogate is no UTF-8
      {{"\xC0\x80"}, {U'\u2514', U'\u00C7'}},                 // nor an overlong form
      // A sequence split over two writes is still one character.
      {{"\xE2\x96", "\x88!"}, {U'\u2588', U'!'}},
      {{"\x01\x1B\x7F"}, {1, 27, 127}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(decode_all(cases[i].pieces), cases[i].cells) << "case " << i;
  }
}

TEST(TextDecoder, PiecesDecodeAsTheWhole) {
  // Bytes that make every kind of sequence, valid and broken, cut anywhere.
  const std::string alphabet = "a\x80\xBF\xC3\xA8\xE2\x94\x8C\xF0\x9F\x98\x80\xED\xF4\x90\xFF";
  std::uint32_t state = 12345;
  auto next = [&state](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::uint32_t i = 0, n = next(12); i < n; ++i)
      text += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t length = 1 + next(4);
      pieces.push_back(text.substr(at, length));
      at += length;
    }
    ASSERT_EQ(decode_all(pieces), decode_all({text})) << "round " << round;
  }
}

TEST(TextDecoder, ShownCharactersCountCells) {
  const std::string frame = std::string(dos::glyph::box_top_left) + "ab" + dos::glyph::box_top_right;
  EXPECT_EQ(dos::host::shown_characters(frame.data(), frame.size()), 4u);
  EXPECT_EQ(dos::host::shown_characters("\xB0\xB1", 2), 2u);
  EXPECT_EQ(dos::text_columns(dos::bounded_string("perch\xC3\xA9")), 6u);
}

TEST(CodePage437, PictureGlyphsOfTheLowCodes) {
  EXPECT_EQ(dos::host::picture_glyph(0), 0u);
  EXPECT_EQ(dos::host::picture_glyph(1), U'\u263A');
  EXPECT_EQ(dos::host::picture_glyph(27), U'\u2190');
  EXPECT_EQ(dos::host::picture_glyph(127), U'\u2302');
  EXPECT_EQ(dos::host::cp437_to_unicode(219), U'\u2588');
  EXPECT_EQ(dos::host::cp437_to_unicode(0x8A), U'\u00E8');
}

}  // namespace
