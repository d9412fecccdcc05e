// Text helpers and the bounded string's memory of being cut.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/common/shown_name.h"
#include "platform/dos.h"

namespace {

// Checks the text helpers and the fixed-capacity string against exact expected results. Number
// formatting, upper-casing and the display form of names are plain calls; the string is driven
// through append, assign, insert and erase. It holds at most 255 characters, drops what comes
// after them, and keeps a mark of the cut that travels with its contents. The tests share no
// state, so their order does not matter.
TEST(NumberToText, RightAlignedNeverCut) {
  const struct {
    dos::long_number value;
    int width;
    const char* text;
  } cases[] = {
      {0, 0, "0"},
      {0, 5, "    0"},
      {-7, 3, " -7"},
      {12345, 3, "12345"},
      {-12345, 6, "-12345"},
      {2147483647, 0, "2147483647"},
      {LLONG_MIN, 0, "-9223372036854775808"},
      {5000000000LL, 12, "  5000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(dos::number_to_text(c.value, c.width).c_str()), c.text);
}

TEST(UpperCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(dos::upper_case('a'), 'A');
  EXPECT_EQ(dos::upper_case('z'), 'Z');
  EXPECT_EQ(dos::upper_case('A'), 'A');
  // '{' and '`' are the ASCII neighbours of 'z' and 'a', so a range check off by one would change
  // them.
  EXPECT_EQ(dos::upper_case('{'), '{');
  EXPECT_EQ(dos::upper_case('`'), '`');
  EXPECT_EQ(dos::upper_case('\xE0'), '\xE0');  // accented letters stay
}

TEST(ShownName, ControlCharactersShowAsQuestionMarks) {
  const struct {
    // A std::string with an explicit length, because one name holds a NUL: its 7 bytes must come
    // out as 7 characters.
    std::string name;
    std::string shown;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"a\x1b[2Jb", "a?[2Jb"},
      {std::string("n\0l\tx\n\r", 7), "n?l?x??"},
      {"del\x7f", "del?"},
      {"csi\302\2332J", "csi?2J"},       // U+009B, the 8-bit CSI: one "?" for its two bytes
      {"c1\xC2\x80\xC2\x9F", "c1??"},    // the first and the last C1 control
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},  // U+00A0 is no control
      {"citt\xC3\xA0", "citt\xC3\xA0"},
      {"lone\x9B", "lone\x9B"},  // not UTF-8: shown as its code page 437 glyph
      {"end\xC2", "end\xC2"},
  };
  for (const auto& c : cases) {
    dos::bounded_string name;
    name.append(c.name.data(), c.name.size());
    const dos::bounded_string shown = dos::shown_name(name);
    EXPECT_EQ(std::string(shown.data(), shown.size()), c.shown) << c.name;
  }
}

TEST(BoundedString, RemembersBeingCut) {
  dos::bounded_string s;
  for (int i = 0; i < 255; ++i) s.append('x');
  EXPECT_EQ(s.size(), 255U);
  EXPECT_FALSE(s.was_cut());
  s.append('y');
  EXPECT_EQ(s.size(), 255U);
  EXPECT_TRUE(s.was_cut());
  dos::bounded_string copy;
  // All 255 characters fit into the empty copy, yet the mark comes along: text taken from a cut
  // string is still incomplete.
  copy.append(s);
  EXPECT_TRUE(copy.was_cut());
  dos::bounded_string sum = dos::bounded_string("ab") + s;
  EXPECT_TRUE(sum.was_cut());
  EXPECT_EQ(sum[0], 'a');
}

TEST(BoundedString, AssignMakesWhatClearAndAppendMake) {
  const std::string bytes(300, 'n');
  for (const std::size_t count : {0UL, 5UL, 254UL, 255UL, 256UL, 300UL}) {
    dos::bounded_string before(std::string(200, 'o').c_str());
    before += std::string(100, 'o').c_str();  // cut: the mark goes with what assign replaces
    ASSERT_TRUE(before.was_cut());
    dos::bounded_string assigned = before;
    assigned.assign(bytes.data(), count);
    dos::bounded_string appended = before;
    appended.clear();
    appended.append(bytes.data(), count);
    EXPECT_EQ(assigned, appended) << count;
    EXPECT_EQ(assigned.was_cut(), appended.was_cut()) << count;
    // c_str() is read up to its NUL, so with count 5 an 'o' left from the old contents would show
    // after the five 'n'.
    EXPECT_EQ(std::string(assigned.c_str()), std::string(appended.c_str())) << count;
  }
}

TEST(BoundedString, InsertAndEraseKeepLengthBound) {
  dos::bounded_string s("12345");
  // Positions count from zero: the '.' goes in before the '3'.
  s.insert(2, '.');
  EXPECT_EQ(s, "12.345");
  s.erase_front(1);
  EXPECT_EQ(s, "2.345");
  EXPECT_EQ(s.substr(1, 3), ".34");
  EXPECT_TRUE(s.starts_with("2.3"));
  EXPECT_FALSE(s.starts_with("2.35"));
}

}  // namespace
