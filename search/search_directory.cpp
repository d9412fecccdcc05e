// The walk: files first, then subdirectories depth first, with Esc polled
// after every directory entry and DOS errors of the search reported.
#include "search/search_directory.h"

#include "platform/common/program_habits.h"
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
  const dos::bounded_string base = extraction_base_name;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (i >= name.size() || dos::upper_case(name[i]) != base[i]) return false;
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

}  // namespace

void search_directory(const dos::bounded_string& pattern, const dos::bounded_string& file_spec,
                      bool ignore_case, bool subdirectories, bool& abort) {
  dos::bounded_string directory;
  dos::bounded_string name;
  dos::bounded_string extension;
  dos::split_path(file_spec, directory, name, extension);
  if (name.empty()) name = "*";
  if (extension.empty()) extension = ".*";
  if (!directory.empty() && directory.back() != '\\') directory += '\\';

  const dos::bounded_string base_name = extraction_base_name;
  bool escape_read_here = false;
  dos::dir_entry entry;

  dos::find_first(directory + name + extension, dos::mask_all, entry);
  while (dos::dos_error == dos::error_none && !abort) {
    if ((entry.attribute & (dos::attr_directory | dos::attr_volume)) == 0 &&
        !is_extraction_name(entry.name)) {
      extract_occurrences(pattern, directory + entry.name, ignore_case, base_name);
    }
    dos::find_next(entry);
    if (escape_was_pressed()) abort = escape_read_here = true;
  }

  if (subdirectories) {
    dos::find_first(directory + "*.*", dos::mask_all, entry);
    while (dos::dos_error == dos::error_none && !abort) {
      if ((entry.attribute & dos::attr_directory) != 0 && !is_dot_entry(entry.name)) {
        search_directory(pattern, directory + entry.name + "\\" + name + extension, ignore_case,
                         subdirectories, abort);
        if (abort) return;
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
