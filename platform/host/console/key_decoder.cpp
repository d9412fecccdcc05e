// Key sequences of xterm-like terminals and of the Linux console.
#include "platform/host/console/key_decoder.h"

namespace dos::host {

namespace {

constexpr unsigned char scan_f1 = 59;
constexpr unsigned char scan_home = 71;
constexpr unsigned char scan_up = 72;
constexpr unsigned char scan_page_up = 73;
constexpr unsigned char scan_left = 75;
constexpr unsigned char scan_right = 77;
constexpr unsigned char scan_end = 79;
constexpr unsigned char scan_down = 80;
constexpr unsigned char scan_page_down = 81;
constexpr unsigned char scan_insert = 82;
constexpr unsigned char scan_delete = 83;
constexpr unsigned char scan_f11 = 133;
constexpr unsigned char scan_f12 = 134;
constexpr unsigned char scan_shift_tab = 15;

// Longest sequence taken as one key; anything longer is dropped.
constexpr std::size_t longest_sequence = 32;

// Makes key the extended key of scan.
void extended(decoded_key& key, unsigned char scan) {
  key.kind = decoded_key::key_kind::extended;
  key.code = scan;
}

// The scan code of a final letter (ESC [ x or ESC O x), 0 when none.
unsigned char letter_scan(unsigned char final) {
  switch (final) {
    case 'A':
      return scan_up;
    case 'B':
      return scan_down;
    case 'C':
      return scan_right;
    case 'D':
      return scan_left;
    case 'H':
      return scan_home;
    case 'F':
      return scan_end;
    case 'P':
      return scan_f1;
    case 'Q':
      return scan_f1 + 1;
    case 'R':
      return scan_f1 + 2;
    case 'S':
      return scan_f1 + 3;
    case 'Z':
      return scan_shift_tab;
    default:
      return 0;
  }
}

// The scan code of ESC [ n ~, 0 when none.
unsigned char tilde_scan(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan_home;
    case 2:
      return scan_insert;
    case 3:
      return scan_delete;
    case 4:
    case 8:
      return scan_end;
    case 5:
      return scan_page_up;
    case 6:
      return scan_page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<unsigned char>(scan_f1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<unsigned char>(scan_f1 + 5 + (n - 17));
    case 23:
      return scan_f11;
    case 24:
      return scan_f12;
    default:
      return 0;
  }
}

// ESC [ ...: as decode_key.
std::size_t decode_csi(const unsigned char* data, std::size_t count, bool more_may_come, decoded_key& key) {
  // Linux console function keys: ESC [ [ A..E.
  if (count >= 3 && data[2] == '[') {
    if (count < 4) return more_may_come ? 0 : 1;
    if (data[3] >= 'A' && data[3] <= 'E') {
      extended(key, static_cast<unsigned char>(scan_f1 + (data[3] - 'A')));
    } else {
      key.kind = decoded_key::key_kind::dropped;
    }
    return 4;
  }
  int params[2] = {0, 0};
  int param_count = 0;
  bool digits = false;
  for (std::size_t i = 2; i < count; ++i) {
    unsigned char b = data[i];
    if (i >= longest_sequence) {
      key.kind = decoded_key::key_kind::dropped;
      return i;
    }
    if (b >= '0' && b <= '9') {
      if (param_count < 2 && params[param_count] < 10000) {
        params[param_count] = params[param_count] * 10 + (b - '0');
      }
      digits = true;
      continue;
    }
    if (b == ';') {
      if (param_count < 2) ++param_count;
      digits = false;
      continue;
    }
    if (b >= 0x20 && b <= 0x3F) continue;  // other parameter and intermediate bytes
    if (b < 0x40 || b > 0x7E) {
      // Not a sequence after all: the Esc alone, the rest read as keys.
      key.kind = decoded_key::key_kind::plain;
      key.code = 27;
      return 1;
    }
    int given = param_count + (digits ? 1 : 0);
    if (b == 'R' && given == 2) {
      key.kind = decoded_key::key_kind::position;
      key.row = params[0];
      key.column = params[1];
      return i + 1;
    }
    unsigned char scan = b == '~' ? tilde_scan(params[0]) : letter_scan(b);
    if (scan != 0) {
      extended(key, scan);
    } else {
      key.kind = decoded_key::key_kind::dropped;
    }
    return i + 1;
  }
  if (more_may_come) return 0;
  key.kind = decoded_key::key_kind::plain;
  key.code = 27;
  return 1;
}

}  // namespace

std::size_t decode_key(const unsigned char* data, std::size_t count, bool more_may_come, decoded_key& key) {
  key = decoded_key{};
  if (count == 0) return 0;
  unsigned char first = data[0];
  if (first != 27) {
    if (first == 3) {
      key.kind = decoded_key::key_kind::ctrl_break;
    } else if (first == 0) {
      // Ctrl-@ (Ctrl-Space): on the PC an extended key of its own, so a
      // NUL from the terminal never leaves a program waiting for a scan code.
      key.kind = decoded_key::key_kind::extended;
      key.code = 3;
    } else {
      key.kind = decoded_key::key_kind::plain;
      key.code = first == 127 ? 8 : first;
    }
    return 1;
  }
  if (count == 1) {
    if (more_may_come) return 0;
    key.kind = decoded_key::key_kind::plain;
    key.code = 27;
    return 1;
  }
  if (data[1] == '[') return decode_csi(data, count, more_may_come, key);
  if (data[1] == 'O') {
    if (count < 3) {
      if (more_may_come) return 0;
      key.kind = decoded_key::key_kind::plain;
      key.code = 27;
      return 1;
    }
    unsigned char scan = letter_scan(data[2]);
    if (scan != 0) {
      extended(key, scan);
    } else {
      key.kind = decoded_key::key_kind::dropped;
    }
    return 3;
  }
  // Esc followed by another key (or Alt+key): the Esc, then that key.
  key.kind = decoded_key::key_kind::plain;
  key.code = 27;
  return 1;
}

}  // namespace dos::host
