// Turns the bytes a terminal sends for a key into the PC's key codes: plain
// keys as their byte, arrows, function keys and the editing keys as extended
// keys (0, then the IBM scan code).
#pragma once

#include <cstddef>

namespace dos::host {

struct decoded_key {
  enum class key_kind {
    dropped,     // a sequence of no PC key (consumed, gives nothing)
    plain,       // code is the key's byte
    extended,    // code is the scan code
    ctrl_break,  // byte 3 read as a key
    position,    // a cursor position report: row and column from 1
  };
  key_kind kind = key_kind::dropped;
  unsigned char code = 0;
  int row = 0;
  int column = 0;
};

// Decodes the key at the start of data. Gives the bytes it used, or 0 when
// the bytes may be the start of a longer sequence and more_may_come (then
// wait a little and call again, with more_may_come false once nothing came:
// a lone Esc is then the Esc key).
std::size_t decode_key(const unsigned char* data, std::size_t count, bool more_may_come, decoded_key& key);

}  // namespace dos::host
