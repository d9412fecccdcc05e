// The walk: files first, then subdirectories depth first, with Esc polled
// after every directory entry and DOS errors of the search reported.
#include "search/search_directory.h"

#include <cstdint>

#include "platform/common/program_habits.h"
#include "platform/common/shown_name.h"
#include "search/extract_occurrences.h"

namespace vesk {
namespace {

// Takes a waiting key, if any; true when it was Esc.
bool escape_was_pressed() {
  return dos::key_pressed() && dos::read_keystroke() == dos::key_escape;
}

// The text of a DOS error code, or nullptr when it has none.
const char* error_text(int code) {
  switch (code) {
    case 2:
      return "File Non Trovato";
    case 3:
      return "Percorso Non Trovato";
    case 5:
      return "Accesso Negato";
    case 6:
      return "Handle Invalido";
    case 8:
      return "Non Abbastanza Memoria";
    case 10:
      return "Ambiente Invalido";
    case 11:
      return "Formato Invalido";
    default:
      return nullptr;
  }
}

// True when the name begins with the extraction base name (a-z folded, as
// DOS names have no case), so that no extraction file is ever searched.
bool is_extraction_name(const dos::bounded_string& name) {
  for (std::size_t i = 0; extraction_base_name[i] != '\0'; ++i) {
    if (i >= name.size() || dos::upper_case(name[i]) != extraction_base_name[i]) return false;
  }
  return true;
}

bool is_dot_entry(const dos::bounded_string& name) {
  return name == "." || name == "..";
}

void report_dos_error(int code) {
  dos::write_text("Errore Dos N.");
  dos::write_number(code);
  dos::write_text(": ");
  if (const char* text = error_text(code)) {
    dos::write_text(text);
    dos::new_line();
  }
}

// The state the levels share, so that a level's own frame holds little more
// than its directory entry: one path for the whole walk, to which a level
// appends what it needs and which it cuts back to its own directory part;
// the name and extension parts, the same at every level; and the directory
// part of the level starting, split from its file pattern before the path
// takes its place.
dos::bounded_string walk_path;
dos::bounded_string name_part;
dos::bounded_string extension_part;
dos::bounded_string level_directory;
constexpr dos::bounded_string base_name = extraction_base_name;

// The path back to a level's directory part (length characters); a part
// that split_path cut stays marked, so nothing built on it is searched.
void back_to_directory(std::size_t length, bool cut) {
  if (cut) {
    walk_path.truncate(length);
  } else {
    walk_path.cut_back(length);
  }
}

// A subdirectory the walk has no stack left for: said on a line of its own.
// Not inlined: its shown name would sit in every level's frame.
[[gnu::noinline]] void report_too_deep() {
  dos::new_line();
  dos::write_text("- ");
  dos::write_text(dos::shown_name(walk_path));
  dos::write_text("     - ERRORE: Memoria Insufficiente.");
  dos::new_line();
}

}  // namespace

void search_directory(const dos::bounded_string& pattern, const dos::bounded_string& file_spec,
                      bool ignore_case, bool subdirectories, bool& abort) {
  // file_spec may be walk_path itself: it is read whole before the path changes.
  dos::split_path(file_spec, level_directory, name_part, extension_part);
  // (Appended, not assigned: a level's frame gets no temporary strings.)
  if (name_part.empty()) name_part.append('*');
  if (extension_part.empty()) extension_part.append(".*");
  if (!level_directory.empty() && level_directory.back() != '\\') level_directory += '\\';
  walk_path = level_directory;
  const auto directory_length = static_cast<std::uint8_t>(walk_path.size());
  const bool directory_cut = walk_path.was_cut();

  bool escape_read_here = false;
  dos::dir_entry entry;

  walk_path += name_part;
  walk_path += extension_part;
  dos::find_first(walk_path, dos::mask_all, entry);
  while (dos::dos_error == dos::error_none && !abort) {
    if ((entry.attribute & (dos::attr_directory | dos::attr_volume)) == 0 &&
        !is_extraction_name(entry.name)) {
      back_to_directory(directory_length, directory_cut);
      walk_path += entry.name;
      // Nor the file its own output is redirected to: a run never reads what it writes.
      if (!dos::is_own_output(walk_path)) extract_occurrences(pattern, walk_path, ignore_case, base_name);
    }
    dos::find_next(entry);
    if (escape_was_pressed()) abort = escape_read_here = true;
  }

  if (subdirectories) {
    back_to_directory(directory_length, directory_cut);
    walk_path += "*.*";
    dos::find_first(walk_path, dos::mask_all, entry);
    while (dos::dos_error == dos::error_none && !abort) {
      if ((entry.attribute & dos::attr_directory) != 0 && !is_dot_entry(entry.name)) {
        back_to_directory(directory_length, directory_cut);
        walk_path += entry.name;
        walk_path += '\\';
        if (dos::stack_room() < level_stack_room) {
          report_too_deep();
        } else {
          walk_path += name_part;
          walk_path += extension_part;
          if (walk_path.was_cut()) {
            // Too long to name: reported as its search would report it, and
            // the parts stay the walk's (split from a cut path they would not).
            report_dos_error(dos::error_path_not_found);
          } else {
            search_directory(pattern, walk_path, ignore_case, subdirectories, abort);
            if (abort) return;
          }
        }
      }
      dos::find_next(entry);
      if (escape_was_pressed()) abort = escape_read_here = true;
    }
  }

  if (dos::dos_error != dos::error_none && dos::dos_error != dos::error_no_more_files) {
    report_dos_error(dos::dos_error);
  }
  if (escape_read_here) {
    dos::write_text("Programma Interrotto!");
    dos::new_line();
  }
}

}  // namespace vesk
