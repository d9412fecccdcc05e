// The typewriter printer: a block cursor runs ahead of the text, every
// character clicks, and now and then a wrong letter is typed and overwritten.
#include "search/help_screen.h"

#include "platform/common/program_habits.h"

namespace vesk {
namespace {

constexpr char blank = ' ';
constexpr unsigned typo_chance = 10;  // one character in this many draws a typo...
constexpr unsigned typo_draw = 5;     // ...when the draw gives this
constexpr unsigned typo_buzz_hz = 100;

// A wait of ms scaled by the typing speed, read anew at every wait.
void wait(unsigned ms, const std::uint8_t& speed) {
  dos::delay(ms * speed);
}

// Puts the cursor back onto the character just written.
void step_left() {
  dos::goto_xy(dos::cursor_x() - 1, dos::cursor_y());
}

void show_block() {
  dos::write_text(dos::glyph::full_block);
  step_left();
}

// The block for 120 - 10 i ms, then a blank for 10 i ms.
void blink(unsigned i, const std::uint8_t& speed) {
  show_block();
  wait(120 - 10 * i, speed);
  dos::write_char(blank);
  step_left();
  wait(10 * i, speed);
}

unsigned code_of(char c) {
  return static_cast<unsigned char>(c);
}

void type_typo(char c, const std::uint8_t& speed) {
  dos::write_char(static_cast<char>('a' + dos::random(26)));
  show_block();
  dos::sound(code_of(c) * 50);
  wait(15, speed);
  dos::no_sound();
  wait(15, speed);
  step_left();
  dos::sound(typo_buzz_hz);
  wait(15, speed);
  dos::no_sound();
  wait(30, speed);
}

// At most one waiting key per character: Esc or space ends the slow typing.
void take_key(std::uint8_t& speed) {
  if (!dos::key_pressed()) return;
  const unsigned char key = dos::read_keystroke();
  if (key == dos::key_escape || key == dos::key_space) speed = 0;
}

void type_character(char c, std::uint8_t& speed) {
  if (dos::random(typo_chance) == typo_draw && c != blank) type_typo(c, speed);
  dos::write_char(c);
  show_block();
  take_key(speed);
  if (c == blank) {
    wait(17, speed);
  } else {
    dos::sound(code_of(c) * 50);
    wait(15, speed);
    dos::sound(code_of(c) * 10);
  }
  wait(15, speed);
  dos::no_sound();
  wait(20, speed);
}

}  // namespace

void type_line(const dos::bounded_string& text, std::uint8_t& speed) {
  dos::write_text(help_indent);
  if (!text.empty()) {
    for (unsigned i = 6; i >= 3; --i) blink(i, speed);
    for (std::size_t i = 0; i < text.size(); ++i) type_character(text[i], speed);
  }
  for (unsigned i = 1; i <= 10; ++i) blink(i, speed);
  dos::new_line();
}

}  // namespace vesk
