// The console of a real program, run headless as outside tests run it: keys
// on standard input or a schedule, the plain stream, snapshots, the speaker
// log, and the ends a key wait can come to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/screen_snapshot.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;
using testsupport::run_options;
using testsupport::run_result;

class ConsoleEndToEnd : public ::testing::Test {
 protected:
  run_result probe(const std::string& mode, run_options options = {}) {
    options.arguments.insert(options.arguments.begin(), mode);
    options.env["DOSHOST_CLOCK"] = "virtual";
    options.env["DOSHOST_DRIVES"] = "C=" + dir_.path();
    options.env["DOSHOST_SCREEN"] = dir_ / "screen.txt";
    options.cwd = dir_.path();
    options.timeout_seconds = 30;
    return testsupport::run_program(testsupport::program_path("dosprobe"), options);
  }
  std::vector<testsupport::screen_snapshot> snapshots() {
    return testsupport::read_snapshots(dir_ / "screen.txt");
  }
  testsupport::temp_dir dir_;
};

TEST_F(ConsoleEndToEnd, KeysFromStandardInputThenBreakAtItsEnd) {
  run_options options;
  options.stdin_data = std::string("a\0;\n\x7F", 5);
  run_result run = probe("keys", options);
  // The input ran out at a key wait: Ctrl-Break.
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.output, "97 0 59 13 127 ^C\r\n");
  // One snapshot per read_key, and one at the end.
  auto shots = snapshots();
  ASSERT_EQ(shots.size(), 7u);
  EXPECT_EQ(shots[0].rows[0], "");
  EXPECT_EQ(shots[5].rows[0], "97 0 59 13 127");
  EXPECT_EQ(shots[6].rows[0], "97 0 59 13 127 ^C");
  EXPECT_EQ(shots[6].cursor_x, 1);
  EXPECT_EQ(shots[6].cursor_y, 2);
}

TEST_F(ConsoleEndToEnd, EmptyStandardInputBreaksAtTheFirstWait) {
  run_result run = probe("keys");
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.output, "^C\r\n");
}

TEST_F(ConsoleEndToEnd, KeyPressedIsFalseAtTheEndOfInput) {
  run_options options;
  options.stdin_data = "xy";
  run_result run = probe("pressed", options);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.output, "120 121 end^C\r\n");
}

TEST_F(ConsoleEndToEnd, LineEditingEndToEnd) {
  run_options options;
  options.stdin_data =
      "nome\x08\x08va\n\x1B\x1B"
      "due\0H\r"s;
  run_result run = probe("lines", options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "nome\b \b\b \bva\r\n[nova]\r\ndue\r\n[due]\r\n");
  auto shots = snapshots();
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[1].rows[0], "nova");
  EXPECT_EQ(shots[1].rows[1], "[nova]");
  EXPECT_EQ(shots[1].cursor_y, 3);
}

TEST_F(ConsoleEndToEnd, ScheduleDrivesTheVirtualClock) {
  dir_.write("keys.txt",
             "# keys and when\n"
             "500 \"a\"\n"
             "500 Up   # the same moment\n"
             "2000 0x41\n");
  run_options options;
  options.env["DOSHOST_KEYS"] = dir_ / "keys.txt";
  options.env["DOSHOST_SPEAKER"] = dir_ / "speaker.txt";
  options.stdin_data = "zzz";  // not the keyboard while a schedule is in use
  run_result run = probe("timed", options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "97 0 72 65 done\r\n");
  // A wait with no key jumps the clock to the next line; keys already due
  // are taken at once.
  EXPECT_EQ(dir_.read("speaker.txt"), "500 100\n510 200\n520 300\n2000 400\n");
  run_options more = options;
  dir_.write("keys.txt", "0 \"a\"\n100 Enter\n");
  run = probe("keys", more);
  EXPECT_EQ(run.exit_code, 255);  // used up while waiting
  EXPECT_EQ(run.output, "97 13 ^C\r\n");
}

TEST_F(ConsoleEndToEnd, ScheduledKeysWaitForTheirTime) {
  // Keys due later are not there yet for key_pressed.
  dir_.write("keys.txt", "0 \"ab\"\n100 \"c\"\n");
  run_options options;
  options.env["DOSHOST_KEYS"] = dir_ / "keys.txt";
  run_result run = probe("pressed", options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "97 98 end");
}

TEST_F(ConsoleEndToEnd, MalformedScheduleStopsTheStartNamingTheLine) {
  dir_.write("keys.txt", "0 Enter\n\n20 Spacebar\n");
  run_options options;
  options.env["DOSHOST_KEYS"] = dir_ / "keys.txt";
  run_result run = probe("keys", options);
  EXPECT_EQ(run.exit_code, 125);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("DOSHOST_KEYS: riga 3"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
}

TEST_F(ConsoleEndToEnd, SpeakerLogOnTheVirtualClock) {
  run_options options;
  options.env["DOSHOST_SPEAKER"] = dir_ / "speaker.txt";
  run_result run = probe("tones", options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir_.read("speaker.txt"), "0 440\n100 880\n150 off\n160 19\n165 off\n");
}

TEST_F(ConsoleEndToEnd, SnapshotOfColoursCursorAndGlyphs) {
  run_options options;
  options.stdin_data = "k";
  run_result run = probe("colours", options);
  EXPECT_EQ(run.exit_code, 0);
  auto shots = snapshots();
  ASSERT_EQ(shots.size(), 2u);
  const testsupport::screen_snapshot& at_key = shots[0];
  EXPECT_EQ(at_key.number, 1);
  EXPECT_EQ(at_key.rows.size(), 25u);
  EXPECT_EQ(at_key.rows[0], "ab");
  // "xyz" from column 79: wraps after its second character; goto_xy(90, 3)
  // was ignored, so the block and the B0 byte follow the z; a step back
  // put the star over the B0.
  EXPECT_EQ(at_key.rows[1], std::string(78, ' ') + "xy");
  EXPECT_EQ(at_key.rows[2], "z\xE2\x96\x88*");
  EXPECT_EQ(at_key.cursor_x, 4);
  EXPECT_EQ(at_key.cursor_y, 3);
  EXPECT_EQ(at_key.attribute_at(1, 1), 0x1E);
  EXPECT_EQ(at_key.attribute_at(2, 1), 0x1E);
  EXPECT_EQ(at_key.attribute_at(3, 1), 0x07);
  EXPECT_EQ(at_key.attribute_at(80, 2), 0x07);
  // set_text_mode 3 at the end: a clear screen, cursor home.
  EXPECT_EQ(shots[1].rows[2], "");
  EXPECT_EQ(shots[1].cursor_x, 1);
  EXPECT_EQ(shots[1].cursor_y, 1);
  // The stream has the text as written, no escape sequences.
  EXPECT_EQ(run.output, "abxyz\xE2\x96\x88\xE2\x96\x91*");
}

TEST_F(ConsoleEndToEnd, StandardOutputSharesTheHeadlessScreen) {
  run_result run = probe("stdout");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "screen dos text  then\r\n");
  auto shots = snapshots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[0], "screen dos text  then");
}

TEST_F(ConsoleEndToEnd, SeedMakesRandomNumbersRepeatable) {
  run_options options;
  options.env["DOSHOST_SEED"] = "1234";
  run_result first = probe("random", options);
  run_result second = probe("random", options);
  options.env["DOSHOST_SEED"] = "1235";
  run_result other = probe("random", options);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.output, second.output);
  EXPECT_NE(first.output, other.output);
}

}  // namespace
