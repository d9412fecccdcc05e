// The keyboard schedule of the test interface (DOSHOST_KEYS): lines of
// "<ms> <keys>", the keys a quoted string of plain characters, a key's name
// or 0xNN; from virtual time ms on, those keys wait in the keyboard.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/windows/machine-windows.h"

namespace dos::win {

namespace {

// One byte as a program will read it, and the virtual time from which it waits. An extended key
// takes two entries with the same ms.
struct timed_code {
  std::uint64_t ms;
  unsigned char code;
};

// Entries stand in order of ms, since load_schedule refuses a line whose time falls back; those
// before next_key have been handed out.
std::vector<timed_code> schedule;
std::size_t next_key = 0;
bool active = false;

struct key_name {
  const char* name;
  unsigned char code;
};

// Keys that give one code.
constexpr key_name single_codes[] = {{"Enter", 13}, {"Esc", 27}, {"Space", 32}, {"Backspace", 8}, {"Tab", 9}};
// Extended keys: 0, then the scan code; F1 to F10 are 59 to 68, after these.
constexpr key_name arrows[] = {{"Up", 72}, {"Down", 80}, {"Left", 75}, {"Right", 77}};

// The codes of a named key, or none.
std::string codes_of_name(const std::string& token) {
  for (const key_name& key : single_codes) {
    if (token == key.name) return std::string(1, static_cast<char>(key.code));
  }
  for (const key_name& key : arrows) {
    // The 0 is built from a count and a character, because the literal "\0" would make an empty
    // string and lose it.
    if (token == key.name) return std::string(1, '\0') + static_cast<char>(key.code);
  }
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'F') {
    const int number = std::atoi(token.c_str() + 1);
    // F10 gives 0 and then 58 + 10 = 68. A leading zero is refused, so F0 and F01 name no key.
    if (number >= 1 && number <= 10 && token != "F0" && token[1] != '0') {
      return std::string(1, '\0') + static_cast<char>(58 + number);
    }
  }
  return {};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line's keys into the schedule; false with the reason.
bool take_keys(const std::string& text, std::uint64_t ms, std::string& error) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
      continue;
    }
    if (text[at] == '"') {
      // Quotes have no escape: the next one closes the string, so a quote key itself is written
      // 0x22.
      const std::size_t close = text.find('"', at + 1);
      if (close == std::string::npos) {
        error = "una stringa senza le virgolette di chiusura";
        return false;
      }
      for (std::size_t i = at + 1; i < close; ++i)
        schedule.push_back({ms, static_cast<unsigned char>(text[i])});
      at = close + 1;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    const std::string token = text.substr(at, end - at);
    at = end;
    if (token.size() == 4 && token[0] == '0' && token[1] == 'x' && hex_digit(token[2]) >= 0 &&
        hex_digit(token[3]) >= 0) {
      // 0x1B becomes 1 * 16 + 11 = 27, the same code as Esc.
      schedule.push_back({ms, static_cast<unsigned char>(hex_digit(token[2]) * 16 + hex_digit(token[3]))});
      continue;
    }
    const std::string codes = codes_of_name(token);
    if (codes.empty()) {
      error = "tasto sconosciuto: " + token;
      return false;
    }
    for (char code : codes) schedule.push_back({ms, static_cast<unsigned char>(code)});
  }
  return true;
}

}  // namespace

bool load_schedule(const std::wstring& file, std::string& error) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = "il file non si apre";
    return false;
  }
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0 && text.size() < (1U << 20)) {
    text.append(buffer, got);
  }
  CloseHandle(h);
  std::uint64_t last = 0;
  std::size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    // The cut comes before quotes are looked at, so a # key has to be written 0x23, even among
    // plain characters.
    const std::size_t comment = line.find('#');
    if (comment != std::string::npos) line.resize(comment);
    // A CRLF file leaves a carriage return here, which take_keys would read as part of the last
    // key's name.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) continue;
    std::uint64_t ms = 0;
    const std::size_t digits = i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
      ms = ms * 10 + static_cast<unsigned>(line[i] - '0');
    // Equal times pass, so several lines may share one moment. A falling time is refused because
    // schedule_key_waiting looks at the next entry alone, and a later key would hold up an earlier
    // one.
    if (i == digits || ms < last) {
      error = "riga " + std::to_string(number) + ": un tempo in millisecondi, in ordine, all'inizio";
      return false;
    }
    last = ms;
    std::string reason;
    if (!take_keys(line.substr(i), ms, reason)) {
      error = "riga " + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  // Reached only when every line was taken, so a refused file does not turn the schedule on. Its
  // times count on the virtual clock, which therefore starts with it.
  active = true;
  settings.virtual_clock = true;
  return true;
}

bool schedule_active() {
  return active;
}

bool schedule_key_waiting() {
  return next_key < schedule.size() && schedule[next_key].ms <= now_ms();
}

unsigned char schedule_next_key() {
  // end_by_break does not return, so the index below stays within the schedule.
  if (next_key >= schedule.size()) end_by_break();
  // A key asked for before its time is not waited for: the clock moves instead. An extended key
  // takes two calls, the 0 first and then the scan code.
  advance_virtual_clock(schedule[next_key].ms);
  return schedule[next_key++].code;
}

}  // namespace dos::win
