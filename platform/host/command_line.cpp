/*
 * Joins an argument list into one DOS command tail and takes a tail apart in two ways, at blanks
 * alone or with quotes honoured. split_tail_arguments undoes the quoting of build_command_tail, so
 * a list comes back unchanged, while tail_parameters leaves quotes in as text. param_count and
 * param_str read the machine's parameter list.
 */
#include "platform/host/command_line.h"

#include <new>

#include "platform/dos.h"
#include "platform/host/machine.h"

namespace dos::host {

namespace {

// What parts a command tail: a blank or any control character.
bool is_blank(char c) {
  // Where char is signed, bytes of 128 and up would be negative and pass for blanks without the
  // cast.
  return static_cast<unsigned char>(c) <= 32;
}

bool needs_quotes(const std::string& argument) {
  // Unquoted, an empty argument would vanish from the tail.
  if (argument.empty()) return true;
  for (char c : argument) {
    if (is_blank(c) || c == '"') return true;
  }
  return false;
}

}  // namespace

std::string build_command_tail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    if (!tail.empty()) tail += ' ';
    if (!needs_quotes(argument)) {
      tail += argument;
      continue;
    }
    tail += '"';
    for (char c : argument) {
      if (c == '"') tail += '"';
      tail += c;
    }
    tail += '"';
  }
  return tail;
}

std::vector<std::string> tail_parameters(const std::string& tail) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && is_blank(tail[i])) ++i;
    std::size_t start = i;
    while (i < tail.size() && !is_blank(tail[i])) ++i;
    // Trailing blanks leave i equal to start, so they add no empty parameter.
    if (i > start) out.push_back(tail.substr(start, i - start));
  }
  return out;
}

std::vector<std::string> split_tail_arguments(const std::string& tail) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const std::size_t n = tail.size();
  while (true) {
    while (i < n && is_blank(tail[i])) ++i;
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    while (i < n) {
      char c = tail[i];
      if (c == '"') {
        // Pairs count only inside quotes: "a""b" gives a"b, but a lone "" opens and closes.
        if (quoted && i + 1 < n && tail[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      if (!quoted && is_blank(c)) break;
      argument += c;
      ++i;
    }
    // Pushed even when empty, so "" stays an argument; an unclosed quote runs to the tail's end.
    out.push_back(std::move(argument));
  }
  return out;
}

}  // namespace dos::host

namespace dos {

int param_count() {
  return static_cast<int>(host::machine().parameters.size());
}

bounded_string param_str(int index) {
  const std::vector<std::string>& parameters = host::machine().parameters;
  // Index 0 gives an empty string, too.
  if (index < 1 || index > static_cast<int>(parameters.size())) return {};
  bounded_string out;
  out.append(parameters[static_cast<std::size_t>(index - 1)].c_str());
  return out;
}

}  // namespace dos
