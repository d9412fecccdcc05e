// The shared habits of the programs: whole keystrokes, upper-casing and the
// switch tests, on a headless machine where keys or parameters are needed.
#include "platform/common/program_habits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

TEST(ProgramHabits, UpperCaseTextChangesOnlyAsciiLetters) {
  const struct {
    const char* what;
    std::string text;
    std::string upper;
  } cases[] = {
      {"letters and digits", "dir /w 1", "DIR /W 1"},
      {"the neighbours of a-z stay", "`az{", "`AZ{"},
      {"accented and high codes stay", "caff\xE8 \x85x", "CAFF\xE8 \x85X"},
      {"empty stays empty", "", ""},
  };
  for (const auto& c : cases) {
    dos::bounded_string text;
    text.append(c.text.data(), c.text.size());
    dos::upper_case_text(text);
    EXPECT_EQ(std::string(text.data(), text.size()), c.upper) << c.what;
  }
}

TEST(ProgramHabits, ASwitchIsJudgedByItsSecondCharacter) {
  const struct {
    const char* parameter;
    bool is_switch;
    char letter;
  } cases[] = {
      {"/p", true, 'P'}, {"-X", true, 'X'},  {"/PAUSE", true, 'P'}, {"/", true, 0},
      {"-", true, 0},    {"x/", false, '/'}, {"", false, 0},        {"/\xE0", true, '\xE0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::is_switch(c.parameter), c.is_switch) << c.parameter;
    EXPECT_EQ(dos::switch_letter(c.parameter), c.letter) << c.parameter;
  }
}

class ProgramHabitsMachine : public ::testing::Test {
 protected:
  // A machine whose keys are the bytes of keys and whose parameters are arguments.
  void start(const std::string& keys, const std::vector<std::string>& arguments = {}) {
    dir_.write("keys.bin", keys);
    key_fd_ = ::open((dir_ / "keys.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(key_fd_, 0);
    dos::host::start_options options = testsupport::headless_options("C=" + dir_.path(), dir_.path());
    options.console.key_fd = key_fd_;
    options.arguments = arguments;
    std::string error;
    ASSERT_TRUE(dos::host::start_machine(options, error)) << error;
  }
  void TearDown() override {
    if (key_fd_ >= 0) ::close(key_fd_);
  }
  testsupport::temp_dir dir_;
  int key_fd_ = -1;
};

TEST_F(ProgramHabitsMachine, AnExtendedKeyIsOneKeystroke) {
  // An arrow (0, 72) and F1 (0, 59) between plain keys: no scan code is left
  // behind to count as a key of its own.
  start("a\0Hb\0;\x1b"s);
  const unsigned char expected[] = {'a', dos::key_extended, 'b', dos::key_extended, dos::key_escape};
  for (unsigned char code : expected) EXPECT_EQ(dos::read_keystroke(), code);
  EXPECT_FALSE(dos::key_pressed());
}

TEST_F(ProgramHabitsMachine, UpperParameterFoldsOnlyTheParameterAsked) {
  start("", {"/p", "tool.exe", "a"});
  dos::bounded_string text;
  dos::upper_parameter(1, text);
  EXPECT_EQ(text, "/P");
  dos::upper_parameter(2, text);
  EXPECT_EQ(text, "TOOL.EXE");
  EXPECT_EQ(dos::param_str(3), "a");
  dos::upper_parameter(4, text);
  EXPECT_TRUE(text.empty());
}

TEST_F(ProgramHabitsMachine, ReadSwitchGivesTheFoldedSecondCharacterOfASwitch) {
  start("", {"/p", "-xq", "/", "-", "dir", "/usr/bin/ls", "?", "v/"});
  const struct {
    int index;
    dos::switch_place place;
    int letter;
    const char* word;
  } cases[] = {
      {1, dos::switch_place::anywhere, 'P', "/P"},
      {2, dos::switch_place::before_command, 'X', "-XQ"},
      {3, dos::switch_place::anywhere, 0, "/"},
      {4, dos::switch_place::before_command, 0, "-"},
      {5, dos::switch_place::before_command, dos::not_a_switch, "DIR"},
      // A host path where the command may stand is the command on the host.
      {6, dos::switch_place::before_command, dos::host_habits ? dos::not_a_switch : 'U', "/USR/BIN/LS"},
      {6, dos::switch_place::anywhere, 'U', "/USR/BIN/LS"},
      {7, dos::switch_place::anywhere, dos::not_a_switch, "?"},
      {8, dos::switch_place::anywhere, dos::not_a_switch, "V/"},
      {9, dos::switch_place::anywhere, dos::not_a_switch, ""},
  };
  for (const auto& c : cases) {
    dos::bounded_string word;
    EXPECT_EQ(dos::read_switch(c.index, word, c.place), c.letter) << c.index;
    EXPECT_EQ(word, c.word) << c.index;
  }
}

TEST_F(ProgramHabitsMachine, APauseWaitsWhereItSaysAndTakesOneWholeKeystroke) {
  // F1 (0, 59), then a plain key and Esc: each pause takes one keystroke.
  start("\0;a\x1b"s);
  const struct {
    dos::pause_wait wait;
    unsigned char key;
    int column;  // of the cursor after the pause, from 1
    int rows_down;
  } cases[] = {
      {dos::pause_wait::after_prompt, dos::key_extended, 19, 0},
      {dos::pause_wait::row_start, 'a', 1, 0},
      {dos::pause_wait::next_line, dos::key_escape, 1, 1},
  };
  for (const auto& c : cases) {
    dos::new_line();
    const int row = dos::cursor_y();
    EXPECT_EQ(dos::pause_for_key(dos::key_prompt, c.wait), c.key);
    EXPECT_EQ(dos::cursor_x(), c.column);
    EXPECT_EQ(dos::cursor_y(), row + c.rows_down);
  }
  EXPECT_FALSE(dos::key_pressed());
}

}  // namespace
