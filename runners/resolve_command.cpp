// Turning the command word into the program to start and the tail to hand it.
#include "platform/common/shown_name.h"
#include "runners/command.h"

#include "platform/common/program_habits.h"

namespace runners {

namespace {

// A path that already names its drive and starts at its root.
bool is_full_path(const dos::bounded_string& path) {
  return path[1] == ':' && path[2] == '\\';
}

// The directories searched: "." and PATH, and the parts of the command word.
// Kept here rather than on the stack, which is 2 KB on DOS.
dos::bounded_string search_list;
dos::bounded_string directory_part;  // takes no part in the search
dos::bounded_string name_part;
dos::bounded_string extension_part;

// Searches the name with its own extension, then ".EXE", then ".COM", in the
// current directory and along PATH; leaves the last candidate in the program path.
// Kept out of line, with one candidate string at a time, so that its strings
// and the caller's are not all on the stack together (2 KB on DOS).
[[gnu::noinline]] void search_program() {
  dos::split_path(command.word, directory_part, name_part, extension_part);
  command.program_path.clear();
  // A word without a name part (empty, a bare drive or directory) names no file.
  if (name_part.empty()) return;
  search_list.clear();
  search_list += ".;";
  search_list += dos::get_env("PATH");
  // A cut element would name another directory: only whole ones are searched.
  if (search_list.was_cut()) {
    std::size_t whole = search_list.size();
    while (whole > 0 && search_list[whole - 1] != ';') --whole;
    search_list.truncate(whole);
  }
  for (int pass = 0; pass < 3; ++pass) {
    dos::bounded_string candidate = name_part;
    if (pass == 0) {
      candidate += extension_part;
    } else {
      candidate += pass == 1 ? ".EXE" : ".COM";
    }
    command.program_path = dos::search_path_list(candidate, search_list);
    if (pass < 2 && file_present(command.program_path)) return;  // the last pass ends it anyway
  }
}

// Writes one echo line: the label and what will be started.
void write_echo(const char* label, const dos::bounded_string& shown) {
  if (command.style->coloured) dos::set_text_color(dos::colour_light_green);
  dos::write_text(label);
  dos::write_text(dos::shown_name(shown));
  dos::new_line();
}

}  // namespace

// Once per run: every later start, in whatever directory or drive, uses the
// same file, so a name found relative to the current directory is made full.
void resolve_command(const dos::bounded_string& word, int position) {
  command.word = word;
  command.program_path = dos::expand_path(word);
  if (!file_present(command.program_path)) search_program();
  if (file_present(command.program_path)) {
    if (!is_full_path(command.program_path)) command.program_path = dos::expand_path(command.program_path);
    command.tail.clear();
    write_echo(command.style->program_label, command.program_path);
  } else {
    command.program_path = dos::get_env("COMSPEC");
    if (!command.program_path.empty() && !is_full_path(command.program_path)) {
      command.program_path = dos::expand_path(command.program_path);
    }
    command.tail.clear();
    command.tail += " /C ";
    command.tail += word;
    command.tail += ' ';
    write_echo(command.style->interpreter_label, word);
  }
  for (int i = position + 1; i <= dos::param_count(); ++i) {
    command.tail += dos::param_str(i);
    command.tail += ' ';
  }
}

}  // namespace runners
