// One line of the /V list.
#include "stats/kelvaro.h"

namespace kelvaro {

// A host name may hold line ends or terminal controls; shown raw they would
// break the one-line-per-file list or act on the screen.
dos::bounded_string shown_name(const dos::bounded_string& name) {
  dos::bounded_string out = name;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto code = static_cast<unsigned char>(out[i]);
    if (code < 32 || code == 127) out.set(i, '?');
  }
  return out;
}

void write_list_line(const dos::bounded_string& name, dos::long_number size) {
  const dos::bounded_string shown = shown_name(name);
  dos::write_text("  ");
  dos::write_text(shown);
  // Padding counts the columns the name takes, not its bytes; a longer name just pushes the size right.
  dos::bounded_string rest;
  for (std::size_t columns = dos::text_columns(shown); columns < name_columns; ++columns) rest.append(' ');
  rest.append(grouped_number_text(size, size_width));
  dos::write_text(rest);
  dos::new_line();
}

}  // namespace kelvaro
