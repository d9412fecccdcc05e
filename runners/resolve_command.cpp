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

// out = the full form of path. Out of line, so that the full form is on the
// stack only while it is made (2 KB on DOS).
[[gnu::noinline]] void make_full(dos::bounded_string& out, const dos::bounded_string& path) {
  out = dos::expand_path(path);
}

// The directories searched: "." and PATH, as far as whole elements fit. Out
// of line, so that the PATH read is not on the stack with the caller's
// candidate (2 KB on DOS).
[[gnu::noinline]] void make_search_list(dos::bounded_string& list) {
  list.clear();
  list += ".;";
  list += dos::get_env("PATH");
  // A cut element would name another directory: only whole ones are searched.
  if (list.was_cut()) {
    std::size_t whole = list.size();
    while (whole > 0 && list[whole - 1] != ';') --whole;
    list.truncate(whole);
  }
}

// Searches the name with its own extension, then ".EXE", then ".COM", in the
// current directory and along PATH; leaves the last candidate in the program path.
// Kept out of line, so that its candidate and the caller's strings are not
// all on the stack together (2 KB on DOS). Its other strings borrow the
// command's program path and tail, which are set only after it: memory is
// as tight as the stack.
[[gnu::noinline]] void search_program(const dos::bounded_string& word) {
  // The candidate starts as the name part; the directory part takes no part
  // in the search, and the extension is held in the program path until the
  // first candidate is made.
  dos::bounded_string candidate;
  dos::split_path(word, command.tail, candidate, command.program_path);
  // A word without a name part (empty, a bare drive or directory) names no file.
  if (candidate.empty()) {
    command.program_path.clear();
    return;
  }
  const std::size_t name_length = candidate.size();
  candidate += command.program_path;
  const dos::bounded_string& search_list = command.tail;
  make_search_list(command.tail);
  for (int pass = 0; pass < 3; ++pass) {
    if (pass > 0) {
      candidate.truncate(name_length);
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

// The command word is no file: COMSPEC runs it with /C; the echo line shows
// shown. Out of line, so that the environment read is not on the stack with
// the search (2 KB on DOS).
[[gnu::noinline]] void use_interpreter(const dos::bounded_string& word, const dos::bounded_string& shown) {
  command.program_path = dos::get_env("COMSPEC");
  if (!command.program_path.empty() && !is_full_path(command.program_path)) {
    make_full(command.program_path, command.program_path);
  }
  command.tail.clear();
  command.tail += " /C ";
  command.tail += word;
  command.tail += ' ';
  write_echo(command.style->interpreter_label, shown);
}

// A host argument that holds a blank reaches the command line in double
// quotes, so a command word that begins with one is a line the user quoted
// for the shell: the text from after its opening quote up to the closing
// one, a doubled quote standing for one.
dos::bounded_string quoted_line(int position) {
  dos::bounded_string line;
  bool quoted = false;
  for (int i = position; i <= dos::param_count(); ++i) {
    const dos::bounded_string parameter = dos::param_str(i);
    if (i > position) line += ' ';
    for (std::size_t k = 0; k < parameter.size(); ++k) {
      if (parameter[k] != '"') {
        line += parameter[k];
      } else if (quoted && k + 1 < parameter.size() && parameter[k + 1] == '"') {
        line += '"';
        ++k;
      } else if (quoted) {
        return line;
      } else {
        quoted = true;
      }
    }
  }
  return line;
}

// The parameters after the command word's position, each followed by a
// blank, onto the tail. Out of line, so that each one read is on the stack
// only while it is added (2 KB on DOS).
[[gnu::noinline]] void append_parameters(int position) {
  for (int i = position + 1; i <= dos::param_count(); ++i) {
    command.tail += dos::param_str(i);
    command.tail += ' ';
  }
}

}  // namespace

// Once per run: every later start, in whatever directory or drive, uses the
// same file, so a name found relative to the current directory is made full.
void resolve_command(const dos::bounded_string& word, int position) {
  // A quoted line goes to the interpreter as typed: not upper-cased, and
  // never looked up as a program, whose first word would run without the rest.
  if constexpr (dos::host_habits) {
    if (word[0] == '"') {
      use_interpreter(dos::param_str(position), quoted_line(position));
      append_parameters(position);
      return;
    }
  }
  make_full(command.program_path, word);
  if (!file_present(command.program_path)) search_program(word);
  if (file_present(command.program_path)) {
    if (!is_full_path(command.program_path)) make_full(command.program_path, command.program_path);
    command.tail.clear();
    write_echo(command.style->program_label, command.program_path);
  } else {
    use_interpreter(word, word);
  }
  append_parameters(position);
}

}  // namespace runners
