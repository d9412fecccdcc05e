// The console of a headless machine, in this process: what reaches the plain
// stream, field widths, the pending status, colours, keys from a file, line
// editing, the speaker log, snapshots and the clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "tests/support/headless_machine.h"
#include "tests/support/screen_snapshot.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

class ConsoleTest : public ::testing::Test {
 protected:
  // A fresh machine whose keys are the bytes of keys.
  void start(const std::string& keys = "") {
    close_files();
    dir_.write("keys.bin", keys);
    key_fd_ = ::open((dir_ / "keys.bin").c_str(), O_RDONLY | O_CLOEXEC);
    stream_fd_ = ::open((dir_ / "stream.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(key_fd_, 0);
    ASSERT_GE(stream_fd_, 0);
    dos::host::start_options options = testsupport::headless_options("C=" + dir_.path(), dir_.path());
    options.console.stream_fd = stream_fd_;
    options.console.key_fd = key_fd_;
    options.console.seed = 42;
    options.console.screen_file = dir_ / "screen.txt";
    options.console.speaker_file = dir_ / "speaker.txt";
    std::string error;
    ASSERT_TRUE(dos::host::start_machine(options, error)) << error;
  }
  void SetUp() override { start(); }
  void TearDown() override { close_files(); }
  void close_files() {
    if (key_fd_ >= 0) ::close(key_fd_);
    if (stream_fd_ >= 0) ::close(stream_fd_);
    key_fd_ = stream_fd_ = -1;
  }
  std::string stream() {
    dos::host::machine().console.flush();
    return dir_.read("stream.txt");
  }
  std::string row(int y) {
    const dos::host::screen_model& screen = dos::host::machine().console.screen();
    std::string out;
    for (int x = 0; x < screen.width(); ++x) dos::host::append_utf8(out, screen.at(x, y - 1).ch);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  testsupport::temp_dir dir_;
  int key_fd_ = -1;
  int stream_fd_ = -1;
};

TEST_F(ConsoleTest, StreamHasTheBytesAsWrittenAndGlyphsAsUTF8) {
  dos::write_text("a\tb");
  dos::write_char(7);
  dos::write_char('c');
  dos::write_char(8);
  dos::write_char(0);
  dos::write_char(static_cast<char>(0xB0));
  dos::write_text(dos::glyph::full_block);
  dos::write_text("\xFF!");  // a stray byte: its code page 437 glyph
  dos::goto_xy(30, 10);      // moves and clears change the model only
  dos::clear_to_end_of_line();
  dos::goto_xy(1, 2);
  dos::new_line();
  EXPECT_EQ(stream(), std::string("a\tb\ac\b") + '\0' + "\xE2\x96\x91\xE2\x96\x88\xC2\xA0!\r\n");
  // The BEL takes no cell; the BS moved back over the c, the NUL took its cell.
  const dos::host::screen_model& screen = dos::host::machine().console.screen();
  EXPECT_EQ(screen.at(3, 0).ch, 0u);
  EXPECT_EQ(screen.at(4, 0).ch, U'\u2591');
  EXPECT_EQ(screen.at(6, 0).ch, U'\u00A0');
  EXPECT_EQ(dos::cursor_x(), 1);
  EXPECT_EQ(dos::cursor_y(), 3);
}

TEST_F(ConsoleTest, ASequenceCutShortShowsItsByteBeforeWhatCutIt) {
  // A UTF-8 lead byte followed by a line end, by ASCII, by another lead.
  dos::write_text("\xC3\r\n");
  dos::write_text("\xE2x");
  dos::write_text("\xC3\xC3\xA8");
  EXPECT_EQ(stream(), "\xE2\x94\x9C\r\n\xCE\x93x\xE2\x94\x9C\xC3\xA8");
  EXPECT_EQ(dos::cursor_y(), 2);
}

TEST_F(ConsoleTest, AByteNotPrintableIsTakenApartWhereverItStandsInARun) {
  // Printable text is taken several bytes at a time: a byte that is not
  // (below 32, DEL, or 128 and up), at each place of a longer run. The
  // stream passes a control byte on and writes a glyph as UTF-8.
  struct stray {
    char byte;
    const char* shown;
  };
  const stray strays[] = {
      {'\x01', "\x01"}, {'\x1F', "\x1F"}, {'\x7F', "\x7F"}, {'\x80', "\xC3\x87"}, {'\xFF', "\xC2\xA0"}};
  std::string expected;
  for (const stray& odd : strays) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text = "abcdefghijklmnopqrst";
      text[at] = odd.byte;
      dos::write_text(text.c_str());
      expected += text.substr(0, at) + odd.shown + text.substr(at + 1);
    }
  }
  EXPECT_EQ(stream(), expected);
}

TEST_F(ConsoleTest, FieldWidthsRightAlignAndNeverCut) {
  dos::write_text("ab", 5);
  dos::write_text("abcdef", 3);
  dos::write_number(-42, 6);
  dos::write_number(7, 0);
  dos::write_char('x', 3);
  dos::write_text(dos::glyph::full_block, 3);  // counted as one column
  dos::write_text(dos::bounded_string("\xC3\xA8"), 2);
  EXPECT_EQ(stream(), "   ababcdef   -427  x  \xE2\x96\x88 \xC3\xA8");
}

TEST_F(ConsoleTest, PendingStatusSilencesOutputAndLineInput) {
  start("typed\r");
  dos::change_dir("C:\\NO\\SUCH\\DIR");
  ASSERT_NE(dos::host::machine().pending_status, 0);
  dos::write_text("hidden");
  dos::write_number(12);
  dos::write_char('z');
  dos::new_line();
  EXPECT_TRUE(dos::read_line().empty());
  EXPECT_EQ(stream(), "");
  EXPECT_EQ(dos::io_result(), dos::error_path_not_found);
  dos::write_text("shown");
  EXPECT_EQ(dos::read_line(), "typed");  // the keys were left alone
  EXPECT_EQ(stream(), "showntyped\r\n");
}

TEST_F(ConsoleTest, ColourOperationsSetTheAttributeBits) {
  struct attribute_step {
    void (*operation)();
    std::uint8_t expected;
  };
  const std::vector<attribute_step> steps = {
      {[] { dos::set_text_background(1); }, 0x17},     {[] { dos::set_text_color(14); }, 0x1E},
      {[] { dos::set_text_color(20); }, 0x94},         {[] { dos::set_high_intensity(); }, 0x9C},
      {[] { dos::set_text_background(10); }, 0xAC},    {[] { dos::set_text_color(2); }, 0x22},
      {[] { dos::restore_normal_attribute(); }, 0x07}, {[] { dos::set_text_color(31); }, 0x8F},
      {[] { dos::set_text_mode(3); }, 0x07},
  };
  EXPECT_EQ(dos::text_attribute, 0x07);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].operation();
    EXPECT_EQ(dos::text_attribute, steps[i].expected) << "step " << i;
  }
  dos::set_text_color(14);
  dos::set_text_background(1);
  dos::write_text("ab");
  dos::clear_to_end_of_line();
  const dos::host::screen_model& screen = dos::host::machine().console.screen();
  EXPECT_EQ(screen.at(0, 0).attribute, 0x1E);
  EXPECT_EQ(screen.at(79, 0).attribute, 0x1E);
  EXPECT_EQ(screen.at(0, 1).attribute, 0x07);
  dos::set_text_mode(3);
  EXPECT_EQ(screen.at(0, 0).attribute, 0x07);
  EXPECT_EQ(row(1), "");
}

TEST_F(ConsoleTest, KeysComeByteByByteWithExtendedPairsAndLFAsEnter) {
  start("a\0Hb\n\r"s);
  EXPECT_TRUE(dos::key_pressed());
  const std::vector<unsigned char> expected = {'a', 0, 72, 'b', 13, 13};
  for (unsigned char code : expected) EXPECT_EQ(dos::read_key(), code);
  EXPECT_FALSE(dos::key_pressed());
  // Only what was asked for was read: a started program gets the rest.
  start("xyz");
  EXPECT_EQ(dos::read_key(), 'x');
  EXPECT_EQ(::lseek(key_fd_, 0, SEEK_CUR), 1);
}

TEST_F(ConsoleTest, ReadLineEditsAndEchoes) {
  // Backspace drops a character, Esc the whole line; control codes and
  // extended keys are ignored; the echo shows the edits.
  start(
      "ab\x08"
      "c\x1B"
      "he\x01llo\0K\x7F"
      "o!\r"s +
      "caff\xC3\xA8\x08\r");
  EXPECT_EQ(dos::read_line(), "hello!");
  EXPECT_EQ(dos::read_line(), "caff");
  EXPECT_EQ(row(1), "hello!");
  EXPECT_EQ(row(2), "caff");
  EXPECT_EQ(dos::cursor_x(), 1);
  EXPECT_EQ(dos::cursor_y(), 3);
  EXPECT_EQ(stream(), "ab\b \bc\b \b\b \bhello\b \bo!\r\ncaff\xC3\xA8\b \b\r\n");
}

TEST_F(ConsoleTest, ReadLineBackspaceGoesBackOverAWrap) {
  // 78 columns of prompt: "abcd" wraps after "ab"; three Backspaces leave
  // "a" on the first row and nothing on the second.
  start("abcd\x08\x08\x08Z\r");
  dos::write_text(std::string(78, '>').c_str());
  EXPECT_EQ(dos::read_line(), "aZ");
  EXPECT_EQ(row(1), std::string(78, '>') + "aZ");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(dos::cursor_y(), 3);
}

TEST_F(ConsoleTest, ReadLineKeepsAtMost126Characters) {
  start(std::string(130, 'k') + "\r");
  dos::bounded_string line = dos::read_line();
  EXPECT_EQ(line.size(), 126u);
  EXPECT_FALSE(line.was_cut());
}

TEST_F(ConsoleTest, SpeakerLogsChangesOnly) {
  dos::sound(440);
  dos::delay(100);
  dos::sound(440);  // the same tone: nothing
  dos::sound(18);   // too low: nothing
  dos::sound(880);
  dos::delay(50);
  dos::no_sound();
  dos::no_sound();  // silent already: nothing
  dos::delay(5);
  dos::sound(19);
  EXPECT_EQ(dir_.read("speaker.txt"), "0 440\n100 880\n150 off\n155 19\n");
  auto events = testsupport::read_speaker_log(dir_ / "speaker.txt");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].ms, 150);
  EXPECT_EQ(events[2].hz, 0u);
}

TEST_F(ConsoleTest, SnapshotsHoldTextCursorAndAttributes) {
  start("k");
  dos::set_text_color(14);
  dos::set_text_background(1);
  dos::write_text("ab ");
  dos::restore_normal_attribute();
  dos::write_char(1);
  dos::write_char(0);
  dos::write_char('z');
  dos::goto_xy(3, 2);
  dos::write_text(dos::glyph::box_top_left);
  EXPECT_EQ(dos::read_key(), 'k');
  std::string sevens;
  for (int i = 0; i < 74; ++i) sevens += "07";
  std::string expected = "screen 1 4 2\nab \xE2\x98\xBA z\n  \xE2\x94\x8C\n" + std::string(23, '\n') +
                         "attributes\n1e1e1e070707" + sevens + "\n";
  std::string all_sevens;
  for (int i = 0; i < 80; ++i) all_sevens += "07";
  for (int i = 1; i < 25; ++i) expected += all_sevens + "\n";
  EXPECT_EQ(dir_.read("screen.txt"), expected);
  // The end adds the last snapshot.
  dos::host::machine().console.finish();
  auto snapshots = testsupport::read_snapshots(dir_ / "screen.txt");
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[1].number, 2);
  EXPECT_EQ(snapshots[1].attribute_at(1, 1), 0x1E);
}

TEST_F(ConsoleTest, VirtualClockAndRepeatableRandomNumbers) {
  dos::host::host_console& console = dos::host::machine().console;
  dos::delay(60000);
  EXPECT_EQ(console.now_ms(), 60000u);
  EXPECT_EQ(dos::random(0), 0u);
  dos::randomize();
  std::vector<unsigned> first;
  for (int i = 0; i < 50; ++i) {
    unsigned value = dos::random(10);
    EXPECT_LT(value, 10u);
    first.push_back(value);
  }
  dos::randomize();
  std::vector<unsigned> second;
  for (int i = 0; i < 50; ++i) second.push_back(dos::random(10));
  EXPECT_EQ(first, second);
  EXPECT_NE(std::count(first.begin(), first.end(), first[0]), 50);
}

TEST_F(ConsoleTest, ChildOutputAndStandardOutputGoThroughTheScreen) {
  dos::host::host_console& console = dos::host::machine().console;
  console.child_output("line \xE2\x96", 7);  // a character split over two reads
  console.child_output("\x88\n", 2);
  console.after_child();
  dos::write_dos_text("dos\0x$never");  // only the "$" ends it
  // A child's line feed returns to column 1, as through a terminal in its
  // normal mode; the stream keeps the bytes as the child wrote them.
  EXPECT_EQ(row(2).substr(0, 5), "dos\0x"s);
  EXPECT_EQ(row(1), "line \xE2\x96\x88");
  EXPECT_EQ(stream(), "line \xE2\x96\x88\ndos\0x"s);
  dos::use_standard_output();
  dos::write_text("k", 3);
  EXPECT_EQ(stream(), "line \xE2\x96\x88\ndos\0x  k"s);
}

}  // namespace
