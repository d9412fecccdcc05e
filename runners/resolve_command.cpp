// Turning the command word into the program to start and the tail to hand it.
#include "runners/command.h"

#include "platform/common/program_habits.h"

namespace runners {

namespace {

// A path that already names its drive and starts at its root.
bool is_full_path(const dos::bounded_string& path) {
  return path[1] == ':' && path[2] == '\\';
}

// Searches the name with its own extension, then ".EXE", then ".COM", in the
// current directory and along PATH; leaves the last candidate in the program path.
void search_program() {
  dos::bounded_string directory_part;  // takes no part in the search
  dos::bounded_string name_part;
  dos::bounded_string extension_part;
  dos::split_path(command.word, directory_part, name_part, extension_part);
  command.program_path.clear();
  // A word without a name part (empty, a bare drive or directory) names no file.
  if (name_part.empty()) return;
  dos::bounded_string list(".;");
  list += dos::get_env("PATH");
  const dos::bounded_string extensions[3] = {extension_part, ".EXE", ".COM"};
  for (int pass = 0; pass < 3; ++pass) {
    command.program_path = dos::search_path_list(name_part + extensions[pass], list);
    if (pass < 2 && file_present(command.program_path)) return;  // the last pass ends it anyway
  }
}

// Writes one echo line: the label and what will be started.
void write_echo(const char* label, const dos::bounded_string& shown) {
  if (command.style->coloured) dos::set_text_color(dos::colour_light_green);
  dos::write_text(label);
  dos::write_text(shown);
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
    command.tail = " /C ";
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
