/*
 * Filters a name in one pass, one byte out for each one or two read, so no append can overflow.
 */
#include "platform/common/shown_name.h"

namespace dos {

bounded_string shown_name(const bounded_string& name) {
  bounded_string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto code = static_cast<unsigned char>(name[i]);
    const auto next = static_cast<unsigned char>(name[i + 1]);
    if (code == 0xC2 && i + 1 < name.size() && next >= 0x80 && next <= 0x9F) {
      out.append('?');
      // Steps over the pair's second byte, which would otherwise be copied raw after the "?".
      ++i;
    } else if (code < 32 || code == 127) {
      out.append('?');
    } else {
      out.append(name[i]);
    }
  }
  return out;
}

}  // namespace dos
