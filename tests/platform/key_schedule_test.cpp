// The DOSHOST_KEYS schedule: its lines, its tokens, its errors.
#include "platform/host/console/key_schedule.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using dos::host::parse_key_schedule;
using dos::host::schedule_line;

TEST(KeySchedule, ParsesTimesTokensAndComments) {
  const std::string text =
      "# a schedule\n"
      "0 \"ab c\" Enter\n"
      "\n"
      "  150 Esc Space Backspace Tab   # after the keys\n"
      "150 Up Down Left Right\n"
      "2000 F1 F10 0x00 0xff 0x41 \"#x\"\r\n";
  std::vector<schedule_line> lines;
  std::string error;
  ASSERT_TRUE(parse_key_schedule(text, lines, error)) << error;
  // Six lines of text give four entries: the comment line and the blank one leave none, so an
  // index here is not a line number of the text.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].ms, 0u);
  EXPECT_EQ(lines[0].codes, (std::vector<unsigned char>{'a', 'b', ' ', 'c', 13}));
  EXPECT_EQ(lines[1].ms, 150u);
  EXPECT_EQ(lines[1].codes, (std::vector<unsigned char>{27, 32, 8, 9}));
  // Each arrow key is two codes, a 0 and then its scan code, so four names give eight bytes.
  EXPECT_EQ(lines[2].codes, (std::vector<unsigned char>{0, 72, 0, 80, 0, 75, 0, 77}));
  EXPECT_EQ(lines[3].ms, 2000u);
  // The third 0 is the 0x00 token, a single byte, while F1 and F10 before it give pairs. Inside
  // quotes # is text and starts no comment, and the \r before the line's end adds no code.
  EXPECT_EQ(lines[3].codes, (std::vector<unsigned char>{0, 59, 0, 68, 0, 0xFF, 0x41, '#', 'x'}));
}

TEST(KeySchedule, MalformedLinesNameTheVariableAndTheLine) {
  struct test_case {
    std::string text;
    std::string line;  // "riga N: " and the reason, in Italian, expected in the message
  };
  // Comment and blank lines count in the number reported: the bad byte after "# c" and an empty
  // line is on riga 3. Key names are case-sensitive, so f1 is unknown.
  const std::vector<test_case> cases = {
      {"Enter\n", "riga 1: manca il tempo"},
      {"0 Enter\n10 Return\n", "riga 2: tasto sconosciuto \"Return\""},
      {"0 \"open\n", "riga 1: stringa senza le virgolette di chiusura"},
      {"# c\n\n5 0xZZ\n", "riga 3: byte errato \"0xZZ\""},
      {"5 0x123\n", "riga 1: tasto sconosciuto"},
      {"100 Enter\n50 Esc\n", "riga 2: tempo prima"},
      {"12ms Enter\n", "riga 1: manca il tempo"},
      {"0 \"a\"b\n", "riga 1: manca uno spazio"},
      {"0 f1\n", "riga 1: tasto sconosciuto"},
  };
  for (const test_case& c : cases) {
    std::vector<schedule_line> lines;
    std::string error;
    EXPECT_FALSE(parse_key_schedule(c.text, lines, error)) << c.text;
    // rfind from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(error.rfind("DOSHOST_KEYS: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.line), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(KeySchedule, ReleasesLinesAsTheirTimeComes) {
  std::vector<schedule_line> lines;
  std::string error;
  ASSERT_TRUE(parse_key_schedule("0 \"a\"\n100 \"b\"\n100 \"c\"\n300 \"d\"\n", lines, error));
  dos::host::key_schedule schedule;
  schedule.assign(lines);
  std::deque<unsigned char> keyboard;
  schedule.release(50, keyboard);
  EXPECT_EQ(keyboard, (std::deque<unsigned char>{'a'}));
  EXPECT_EQ(schedule.next_time(), 100u);
  // A line is due at its exact time, and both lines of time 100 come out in one call, in schedule
  // order, behind the 'a' still waiting.
  schedule.release(100, keyboard);
  EXPECT_EQ(keyboard, (std::deque<unsigned char>{'a', 'b', 'c'}));
  EXPECT_FALSE(schedule.used_up());
  schedule.release(1000, keyboard);
  EXPECT_TRUE(schedule.used_up());
  EXPECT_EQ(keyboard.back(), 'd');
}

}  // namespace
