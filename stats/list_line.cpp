// One line of the /V list.
#include "platform/common/shown_name.h"
#include "stats/kelvaro.h"

namespace kelvaro {

void write_list_line(const dos::bounded_string& name, dos::long_number size) {
  const dos::bounded_string shown = dos::shown_name(name);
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
