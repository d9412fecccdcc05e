// The walk of Tarvek over a directory tree, depth first.
#include "platform/common/program_habits.h"
#include "platform/common/shown_name.h"
#include "runners/command.h"
#include "runners/tarvek.h"

namespace tarvek {

namespace {

// Takes every waiting key; the last one decides whether the walk stops.
void take_waiting_keys() {
  while (dos::key_pressed()) state.abort = dos::read_keystroke() == dos::key_escape;
}

// The /P prompt on the line below: waits for a key, then blanks the prompt again.
void pause_after_run() {
  dos::set_text_color(dos::colour_yellow);
  dos::new_line();
  state.abort = dos::pause_for_key(dos::key_prompt, dos::pause_wait::after_prompt) == dos::key_escape;
  dos::write_char('\r');
  dos::write_text("                  ");
  dos::write_char('\r');
}

// The directory's line: its path, then whatever the command writes.
void run_here(const dos::bounded_string& directory) {
  dos::set_text_color(dos::colour_white);
  dos::write_text(dos::shown_name(directory));
  dos::write_char(' ');
  dos::text_attribute = state.saved_attribute;
  const int row = dos::cursor_y();
  runners::run_command();
  if (state.pause) pause_after_run();
  if (dos::cursor_y() == row) dos::new_line();
}

// The pattern of every listing, made once rather than in every level's frame.
const dos::bounded_string every_name("*.*");

// True when the current directory is the walk's. Out of line, so that the
// current directory's text is not held in every level's frame.
[[gnu::noinline]] bool stands_in_walk_path() {
  return dos::current_dir(0) == state.walk_path;
}

// Every change is made by full path, so neither a change that failed nor a
// command that moved the current directory can turn the walk into another
// tree. The subdirectories come from the directory just entered, listed
// where it stands: a "*.*" pattern after a long path would be cut, and the
// subdirectories of a directory whose path is only just short enough missed.
void walk_level() {
  take_waiting_keys();
  if (state.abort) return;
  dos::change_dir(state.walk_path);
  const int status = dos::io_result();
  ++state.count;
  const bool first = state.count == 1;
  if (status != 0) return;  // not entered: neither run here nor walked below
  if (!(first && state.exclude)) run_here(state.walk_path);
  // A command that shares the current directory may have left another one current.
  if (!stands_in_walk_path()) {
    dos::change_dir(state.walk_path);
    if (dos::io_result() != 0) return;
  }

  // Not cut here (a cut path is never entered), so cutting back is exact.
  const std::size_t length = state.walk_path.size();
  if (!state.walk_path.empty() && state.walk_path.back() != '\\') state.walk_path += '\\';
  const std::size_t base = state.walk_path.size();
  dos::dir_entry entry;
  dos::find_first(every_name, dos::mask_directories, entry);
  while (dos::dos_error == 0 && !state.abort) {
    // A subdirectory whose full path is too long to name is counted, its change failing with 3.
    if ((entry.attribute & dos::attr_directory) != 0 && !(entry.name == ".") && !(entry.name == "..")) {
      state.walk_path.cut_back(base);
      state.walk_path += entry.name;
      walk_level();
    }
    dos::find_next(entry);
  }
  state.walk_path.cut_back(length);
}

}  // namespace

void walk_directory(const dos::bounded_string& directory) {
  state.walk_path = directory;
  walk_level();
}

}  // namespace tarvek
