// vesk: searches a string in the files a DOS file specification selects and
// cuts every file where it occurs into numbered extraction files. The main
// routine shows the start-up screen, takes the four parameters by position
// (asking for the missing ones) and runs the walk.
#include "platform/common/program_habits.h"
#include "platform/dos.h"
#include "search/extract_occurrences.h"
#include "search/help_screen.h"
#include "search/search_directory.h"

namespace {

constexpr std::size_t box_inner_width = 39;
constexpr const char* credit_text = "  Taglia-testi per archivi, uso libero";

// A question answered by its parameter or, when that is missing, by S or N.
struct yes_no_question {
  int position;
  const char* yes_lower;
  const char* yes_upper;
  const char* prompt;
  char enter_answer;
};

constexpr yes_no_question ignore_case_question = {3, "/u", "/U", "Forzo a Maiuscolo la Stringa (s/N)? > ",
                                                  'N'};
constexpr yes_no_question subdirectories_question = {4, "/s", "/S", "Ricerco in SottoDirectory (S/n)? > ",
                                                     'S'};

// One half of the long title after its lead, in upper case.
dos::bounded_string title_half(const char* lead, const char* half) {
  dos::bounded_string text = half;
  dos::upper_case_text(text);
  return dos::bounded_string(lead) + text;
}

// One framed line: the vertical bars around text padded with blanks.
void write_box_line(const dos::bounded_string& text) {
  dos::write_text(dos::glyph::box_vertical);
  dos::write_text(text);
  for (std::size_t i = text.size(); i < box_inner_width; ++i) dos::write_char(' ');
  dos::write_text(dos::glyph::box_vertical);
  dos::new_line();
}

void write_box_edge(const char* left, const char* right) {
  dos::write_text(left);
  for (std::size_t i = 0; i < box_inner_width; ++i) dos::write_text(dos::glyph::box_horizontal);
  dos::write_text(right);
  dos::new_line();
}

// The box with the title, version and credit.
void write_box() {
  write_box_edge(dos::glyph::box_top_left, dos::glyph::box_top_right);
  write_box_line(title_half("  V.E.S.K.: ", vesk::long_title_first));
  write_box_line(title_half("            ", vesk::long_title_second));
  write_box_line("              Versione 8.0");
  write_box_line(credit_text);
  write_box_edge(dos::glyph::box_bottom_left, dos::glyph::box_bottom_right);
}

// The box, the buffer sizes and the hint.
void write_start_screen() {
  write_box();
  dos::new_line();
  dos::write_text("    DimBufLet=");
  dos::write_number(static_cast<dos::long_number>(vesk::read_buffer_size));
  dos::write_text("; DimBufScr=");
  dos::write_number(static_cast<dos::long_number>(vesk::write_buffer_size));
  dos::new_line();
  dos::write_text("        (usa \"vesk /?\" per aiuto)");
  dos::new_line();
  dos::new_line();
}

// Parameter n, or the answer typed at prompt when there are fewer.
dos::bounded_string parameter_or_answer(int n, const char* prompt) {
  if (dos::param_count() >= n) return dos::param_str(n);
  dos::write_text(prompt);
  return dos::read_line();
}

// Parameter 1 or the typed answer, every "_" standing for a blank.
dos::bounded_string read_search_pattern() {
  dos::bounded_string text = parameter_or_answer(1, "Stringa da Cercare (\"_\"=spazio) = ");
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') text.set(i, ' ');
  }
  return text;
}

// Parameter 2 or the typed answer, in upper case.
dos::bounded_string read_file_spec() {
  dos::bounded_string text = parameter_or_answer(2, "Nome File da Controllare = ");
  dos::upper_case_text(text);
  return text;
}

// The parameter in its position decides; without it, S or N (or Enter) is
// asked for and echoed.
bool ask_yes_no(const yes_no_question& question) {
  if (dos::param_count() >= question.position) {
    const dos::bounded_string answer = dos::param_str(question.position);
    return answer == question.yes_lower || answer == question.yes_upper;
  }
  dos::write_text(question.prompt);
  char letter = 0;
  while (letter != 'S' && letter != 'N') {
    // Code by code, not read_keystroke: each code of an extended key is judged as typed.
    const unsigned char key = dos::read_key();
    letter = key == dos::key_enter ? question.enter_answer : dos::upper_case(static_cast<char>(key));
  }
  dos::write_char(letter);
  dos::new_line();
  return letter == 'S';
}

bool ask_ignore_case() {
  return ask_yes_no(ignore_case_question);
}
bool ask_subdirectories() {
  return ask_yes_no(subdirectories_question);
}

}  // namespace

void dos::program_main() {
  vesk::help_screen();
  if (dos::lone_habit_request() == dos::habit_request::version) {
    write_box();  // the banner, with the version, in the user's own colours
    dos::exit_program(0);
  }
  dos::new_line();
  dos::set_high_intensity();
  write_start_screen();

  const dos::bounded_string pattern = read_search_pattern();
  if (!pattern.empty()) {
    const dos::bounded_string file_spec = read_file_spec();
    if (!file_spec.empty()) {
      const bool ignore_case = ask_ignore_case();
      const bool subdirectories = ask_subdirectories();
      bool abort = false;
      vesk::search_directory(pattern, file_spec, ignore_case, subdirectories, abort);
    }
  }
  dos::restore_normal_attribute();
  dos::exit_program(0);
}
