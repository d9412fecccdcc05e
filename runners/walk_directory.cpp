// The walk of Tarvek over a directory tree, depth first.
#include "runners/command.h"
#include "runners/tarvek.h"

namespace tarvek {

namespace {

// Takes every waiting key; the last one decides whether the walk stops.
void take_waiting_keys() {
  while (dos::key_pressed()) {
    state.last_key = dos::read_key();
    state.abort = state.last_key == 27;
    if (state.last_key == 0) dos::read_key();  // the scan code of an extended key
  }
}

// The /P prompt: waits for a key, then blanks the prompt again.
void pause_for_key() {
  dos::set_text_color(14);
  dos::new_line();
  dos::write_text("[premere un tasto]");
  state.last_key = dos::read_key();
  state.abort = state.last_key == 27;
  if (state.last_key == 0) dos::read_key();
  dos::write_char('\r');
  dos::write_text("                  ");
  dos::write_char('\r');
}

// The directory's line: its path, then whatever the command writes.
void run_here(const dos::bounded_string& directory) {
  dos::set_text_color(15);
  dos::write_text(directory);
  dos::write_char(' ');
  dos::text_attribute = state.saved_attribute;
  const int row = dos::cursor_y();
  runners::run_command();
  if (state.pause) pause_for_key();
  if (dos::cursor_y() == row) dos::new_line();
}

}  // namespace

// Every change is made by full path, so neither a change that failed nor a
// command that moved the current directory can turn the walk into another
// tree. The subdirectories come from the directory just entered, listed
// where it stands: a "*.*" pattern after a long path would be cut, and the
// subdirectories of a directory whose path is only just short enough missed.
void walk_directory(const dos::bounded_string& directory) {
  take_waiting_keys();
  if (state.abort) return;
  dos::change_dir(directory);
  const int status = dos::io_result();
  ++state.count;
  const bool first = state.count == 1;
  if (status != 0) return;  // not entered: neither run here nor walked below
  if (!(first && state.exclude)) run_here(directory);
  // A command that shares the current directory may have left another one current.
  if (!(dos::current_dir(0) == directory)) {
    dos::change_dir(directory);
    if (dos::io_result() != 0) return;
  }

  dos::bounded_string path = directory;
  if (!path.empty() && path.back() != '\\') path += '\\';
  dos::dir_entry entry;
  dos::find_first("*.*", dos::mask_directories, entry);
  while (dos::dos_error == 0 && !state.abort) {
    // A subdirectory whose full path is too long to name is counted, its change failing with 3.
    if ((entry.attribute & dos::attr_directory) != 0 && !(entry.name == ".") && !(entry.name == "..")) {
      walk_directory(path + entry.name);
    }
    dos::find_next(entry);
  }
}

}  // namespace tarvek
