#include "platform/host/drives/wildcard.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace dos::host {

namespace {

// Characters DOS refuses in a stored name (besides controls and the dot).
bool refused_in_short_name(unsigned char c, bool wildcards_allowed) {
  if (c < 32 || c == 127) return true;
  if (c == '*' || c == '?') return !wildcards_allowed;
  return c != 0 && std::strchr(" \"+,/:;<=>[\\]|", c) != nullptr;
}

// Splits an 8.3 name or pattern into its two parts; false when it has no
// 8.3 form (more than 8 or 3 characters, a second dot, an empty name part).
bool short_parts(std::string_view text, bool wildcards_allowed, std::string_view& base,
                 std::string_view& extension) {
  if (text == "." || text == "..") {
    base = text;
    extension = {};
    return true;
  }
  std::size_t dot = text.find('.');
  base = text.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (std::string_view part : {base, extension}) {
    for (char c : part) {
      if (c == '.' || refused_in_short_name(static_cast<unsigned char>(c), wildcards_allowed)) return false;
    }
  }
  return true;
}

// The fixed-width field DOS compares: "*" fills the rest with "?", and what
// follows it in the part is ignored; blanks pad.
void fill_field(std::string_view part, std::size_t width, char* field) {
  std::size_t i = 0;
  for (char c : part) {
    if (i == width) break;
    if (c == '*') {
      while (i < width) field[i++] = '?';
      break;
    }
    field[i++] = fold_letter(c);
  }
  while (i < width) field[i++] = ' ';
}

// DOS's own rule on 8.3 names: both become 11-character fields; "?" takes
// any character, the padding blanks included.
bool short_match(std::string_view pattern_base, std::string_view pattern_ext, std::string_view name_base,
                 std::string_view name_ext) {
  char pattern[11];
  char name[11];
  fill_field(pattern_base, 8, pattern);
  fill_field(pattern_ext, 3, pattern + 8);
  fill_field(name_base, 8, name);
  fill_field(name_ext, 3, name + 8);
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

// Long names: "*" takes any run (a "*" just before a dot does not take the
// name's last dot, so "*." selects names without extension); "?" takes one
// character other than a dot, or nothing at a dot or the end; a "." of the pattern also
// matches the end of the name, so "NOTE.*" selects NOTE.
class long_matcher {
 public:
  long_matcher(std::string_view pattern, std::string_view name)
      : pattern_(pattern),
        name_(name),
        last_dot_(name.rfind('.')),
        memo_((pattern.size() + 1) * (name.size() + 1), -1) {}

  bool matches(std::size_t p, std::size_t n) {
    signed char& known = memo_[p * (name_.size() + 1) + n];
    if (known < 0) known = compute(p, n) ? 1 : 0;
    return known == 1;
  }

 private:
  bool compute(std::size_t p, std::size_t n) {
    if (p == pattern_.size()) return n == name_.size();
    char c = pattern_[p];
    bool at_end = n == name_.size();
    if (c == '*') {
      bool before_dot = p + 1 < pattern_.size() && pattern_[p + 1] == '.';
      std::size_t limit = name_.size();
      if (before_dot && last_dot_ != std::string_view::npos && last_dot_ >= n) limit = last_dot_;
      for (std::size_t k = n; k <= limit; ++k) {
        if (matches(p + 1, k)) return true;
      }
      return false;
    }
    if (c == '?') {
      if (!at_end && name_[n] != '.' && matches(p + 1, n + 1)) return true;
      return (at_end || name_[n] == '.') && matches(p + 1, n);
    }
    if (c == '.') {
      if (at_end) return matches(p + 1, n);
      return name_[n] == '.' && matches(p + 1, n + 1);
    }
    return !at_end && fold_letter(c) == fold_letter(name_[n]) && matches(p + 1, n + 1);
  }

  std::string_view pattern_;
  std::string_view name_;
  std::size_t last_dot_;
  std::vector<signed char> memo_;
};

}  // namespace

std::string fold_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = fold_letter(c);
  return out;
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_letter(a[i]) != fold_letter(b[i])) return false;
  }
  return true;
}

bool listing_order(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    // Bytes that are equal are equal folded: eight at a time while they are
    // (a directory's names often share a long beginning).
    while (i + 8 <= common && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
    if (i >= common) break;
    auto x = static_cast<unsigned char>(fold_letter(a[i]));
    auto y = static_cast<unsigned char>(fold_letter(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool fits_short_name(std::string_view name) {
  std::string_view base;
  std::string_view extension;
  return short_parts(name, false, base, extension);
}

bool has_wildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern.empty() || name.empty()) return false;
  // Every name, short or long (the commonest search, tried on every entry).
  if (pattern == "*.*") return true;
  std::string_view pattern_base;
  std::string_view pattern_ext;
  std::string_view name_base;
  std::string_view name_ext;
  if (short_parts(pattern, true, pattern_base, pattern_ext) &&
      short_parts(name, false, name_base, name_ext)) {
    return short_match(pattern_base, pattern_ext, name_base, name_ext);
  }
  long_matcher matcher(pattern, name);
  return matcher.matches(0, 0);
}

}  // namespace dos::host
