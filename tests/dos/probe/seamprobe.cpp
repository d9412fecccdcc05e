// A probe of the seam for the DOSBox tests, built for both backends from
// this one source: its first parameter names what it does, so the host and
// the DOS backend can be compared on what the four programs use little.
#include "platform/dos.h"

namespace {

void show(const char* label, const dos::bounded_string& text) {
  dos::write_text(label);
  dos::write_text("[");
  dos::write_text(text);
  dos::write_text("]");
  dos::new_line();
}

// Full paths, path parts and drives.
void paths() {
  const char* const inputs[] = {"A\\B\\..\\C", "\\X\\.\\Y\\", "..\\..\\..", "Z:FOO", "C:\\", "a\\b\\"};
  for (const char* input : inputs) show("expand ", dos::expand_path(input));
  const char* const splits[] = {"C:\\DIR\\NAME.EXT", "NOTE", "A:B.C", "\\SUB\\.PRO", ""};
  for (const char* input : splits) {
    dos::bounded_string directory;
    dos::bounded_string name;
    dos::bounded_string extension;
    dos::split_path(input, directory, name, extension);
    show("split ", directory + "|" + name + "|" + extension);
  }
  show("current ", dos::current_dir(0));
  show("drive D ", dos::current_dir(4));
  dos::change_dir("D:");
  dos::write_number(dos::io_result());
  dos::change_dir("NOWHERE");
  dos::write_char(' ');
  dos::write_number(dos::io_result());
  dos::new_line();
  show("after ", dos::current_dir(0));
}

// The entries of the current directory with their attributes and sizes.
void listing() {
  dos::dir_entry entry;
  dos::find_first("*.*", dos::mask_all, entry);
  while (dos::dos_error == 0) {
    dos::write_text(entry.name, 14);
    dos::write_number(entry.attribute & (dos::attr_directory | dos::attr_read_only), 4);
    dos::write_number(static_cast<dos::long_number>(entry.size), 8);
    dos::new_line();
    dos::find_next(entry);
  }
  dos::write_text("end ");
  dos::write_number(dos::dos_error);
  dos::new_line();
  dos::find_first("NOSUCH\\*.*", dos::mask_all, entry);
  dos::write_text("missing ");
  dos::write_number(dos::dos_error);
  dos::new_line();
}

// Two edited lines and the keys after them, as codes, until "q".
void keys() {
  for (int i = 0; i < 2; ++i) show("line ", dos::read_line());
  for (;;) {
    const unsigned char code = dos::read_key();
    dos::write_number(code);
    dos::write_char(' ');
    if (code == 'q') break;
  }
  dos::new_line();
}

// Colours, the cursor and clearing.
void screen() {
  dos::set_text_color(14);
  dos::set_text_background(1);
  dos::write_text("giallo su blu");
  dos::restore_normal_attribute();
  dos::set_high_intensity();
  dos::goto_xy(5, 4);
  dos::write_text("qui");
  dos::goto_xy(200, 1);
  dos::write_number(dos::cursor_x(), 3);
  dos::write_number(dos::cursor_y(), 3);
  dos::goto_xy(1, 6);
  dos::set_text_color(20);
  dos::write_text("lampeggia\b\bx\rA");
  dos::new_line();
  dos::restore_normal_attribute();
  dos::write_text("fine");
  dos::goto_xy(7, 4);
  dos::clear_to_end_of_line();
}

volatile int zero = 0;

// A recursion with no end but the stack's, through a seam call at every
// level, as a walk that outgrew its stack would go.
[[gnu::noinline]] int deeper(int n) {
  volatile char frame[200];
  frame[n % 200] = static_cast<char>(n);
  dos::key_pressed();
  if (n > 1000000) return 0;  // far past any stack of either backend
  return deeper(n + 1) + frame[n % 200];
}

}  // namespace

void dos::program_main() {
  const dos::bounded_string what = dos::param_str(1);
  if (what == "PATHS") paths();
  if (what == "LIST") listing();
  if (what == "KEYS") keys();
  if (what == "SCREEN") screen();
  if (what == "DIVIDE") dos::write_number(100 / zero);
  if (what == "OVERFLOW") dos::write_number(deeper(1));
  // 200 waits of 15 ms, as the typewriter makes them: 3 s on a real clock.
  if (what == "DELAY") {
    for (int i = 0; i < 200; ++i) dos::delay(15);
  }
}
