// Reading the key schedule of DOSHOST_KEYS.
#include "platform/host/console/key_schedule.h"

#include <cstring>

namespace dos::host {

namespace {

// Turns the text of a key schedule into timed lists of keyboard codes and hands them out as the
// clock advances. parse_key_schedule cuts the text into lines, drops comments and has parse_line
// read a time in milliseconds, then quoted strings and key tokens. The first bad line stops the
// parse with its number and the reason. Times may not go backwards, and release depends on that
// order.
struct named_key {
  const char* name;
  unsigned char code;
  bool extended;
};

constexpr named_key named_keys[] = {
    {"Enter", 13, false}, {"Esc", 27, false}, {"Space", 32, false}, {"Backspace", 8, false},
    {"Tab", 9, false},    {"Up", 72, true},   {"Down", 80, true},   {"Left", 75, true},
    {"Right", 77, true},  {"F1", 59, true},   {"F2", 60, true},     {"F3", 61, true},
    {"F4", 62, true},     {"F5", 63, true},   {"F6", 64, true},     {"F7", 65, true},
    {"F8", 66, true},     {"F9", 67, true},   {"F10", 68, true},
};

// Separates tokens (a CR too, for files written on DOS).
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The value of a hex digit, -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One token into codes; false with the reason.
bool add_token(const std::string& token, std::vector<unsigned char>& codes, std::string& why) {
  // Names match exactly, case included: "enter" is an unknown key.
  for (const named_key& key : named_keys) {
    if (token == key.name) {
      // An extended key takes two codes, 0 and then its scan code: "Up" gives 0, 72.
      if (key.extended) codes.push_back(0);
      codes.push_back(key.code);
      return true;
    }
  }
  // The size limit allows one or two hex digits, so the value fits a byte: "0x1B" gives 1 * 16 +
  // 11 = 27.
  if (token.size() >= 3 && token.size() <= 4 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    int value = 0;
    for (std::size_t i = 2; i < token.size(); ++i) {
      int digit = hex_value(token[i]);
      if (digit < 0) {
        why = "byte errato \"" + token + "\"";
        return false;
      }
      value = value * 16 + digit;
    }
    codes.push_back(static_cast<unsigned char>(value));
    return true;
  }
  why = "tasto sconosciuto \"" + token + "\"";
  return false;
}

// One line (comment already cut off); false with the reason.
bool parse_line(const std::string& line, schedule_line& out, bool& empty, std::string& why) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at == line.size()) {
    empty = true;
    return true;
  }
  empty = false;
  std::size_t digits_start = at;
  std::uint64_t ms = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    // Tested before the multiplication, so ms stays near 10^13 at most and cannot wrap, however
    // many digits follow.
    if (ms > 1000000000000ULL) {
      why = "tempo troppo grande";
      return false;
    }
    ms = ms * 10 + static_cast<std::uint64_t>(line[at] - '0');
    ++at;
  }
  // The time must end at a blank or the line's end: "12a" is refused like a line with no digits. A
  // time alone is accepted and has no codes.
  if (at == digits_start || (at < line.size() && !is_blank(line[at]))) {
    why = "manca il tempo in millisecondi all'inizio";
    return false;
  }
  out.ms = ms;
  while (true) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at == line.size()) return true;
    if (line[at] == '"') {
      // There is no escape character, so a string cannot hold a double quote; the token 0x22 gives
      // one.
      std::size_t close = line.find('"', at + 1);
      if (close == std::string::npos) {
        why = "stringa senza le virgolette di chiusura";
        return false;
      }
      for (std::size_t i = at + 1; i < close; ++i) out.codes.push_back(static_cast<unsigned char>(line[i]));
      at = close + 1;
      if (at < line.size() && !is_blank(line[at])) {
        why = "manca uno spazio dopo una stringa";
        return false;
      }
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end])) ++end;
    if (!add_token(line.substr(at, end - at), out.codes, why)) return false;
    at = end;
  }
}

// The line without its comment: "#" outside a string starts one.
std::string without_comment(const std::string& line) {
  // Toggles on the same quotes parse_line pairs up. After an unclosed quote a "#" stays in the
  // line, and parse_line then reports the missing quote.
  bool in_string = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') in_string = !in_string;
    if (line[i] == '#' && !in_string) return line.substr(0, i);
  }
  return line;
}

}  // namespace

bool parse_key_schedule(const std::string& text, std::vector<schedule_line>& lines, std::string& error) {
  lines.clear();
  std::size_t start = 0;
  int number = 0;
  std::uint64_t last_ms = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::string line = without_comment(text.substr(start, end - start));
    start = end + 1;
    schedule_line parsed;
    bool empty = false;
    std::string why;
    // Equal times pass, and their lines keep the order of the text.
    if (parse_line(line, parsed, empty, why) && !empty && parsed.ms < last_ms) {
      why = "tempo prima di quello della riga sopra";
    }
    if (!why.empty()) {
      error = "DOSHOST_KEYS: riga " + std::to_string(number) + ": " + why;
      return false;
    }
    // Blank and comment lines still count in number, so errors name the line of the text.
    if (empty) continue;
    last_ms = parsed.ms;
    lines.push_back(std::move(parsed));
  }
  return true;
}

void key_schedule::release(std::uint64_t now, std::deque<unsigned char>& keyboard) {
  // Stops at the first line not yet due, which is enough because times never decrease. next_ keeps
  // its place between calls, so a late call catches up on several lines and none is sent twice.
  while (next_ < lines_.size() && lines_[next_].ms <= now) {
    for (unsigned char code : lines_[next_].codes) keyboard.push_back(code);
    ++next_;
  }
}

}  // namespace dos::host
