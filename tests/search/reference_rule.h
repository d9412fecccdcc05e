// The matching and extraction rule of the engine, byte by byte as it is
// defined, on strings in memory: the yardstick the engine is compared with.
#pragma once

#include <string>
#include <vector>

namespace vesktest {

inline unsigned char fold_byte(unsigned char b, bool ignore_case) {
  return (ignore_case && b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : b;
}

// The contents of the extraction files the rule makes from data, in order.
inline std::vector<std::string> reference_extractions(const std::string& data, const std::string& pattern,
                                                      bool ignore_case) {
  std::string compare = pattern;
  for (char& c : compare) c = static_cast<char>(fold_byte(static_cast<unsigned char>(c), ignore_case));
  const std::size_t length = compare.size();
  std::vector<std::string> files;
  std::string current;
  bool open = false;
  std::size_t matched = 0;  // the match position less one
  std::size_t pos = 0;
  while (pos < data.size()) {
    const unsigned char byte = static_cast<unsigned char>(data[pos]);
    if (open) current.push_back(static_cast<char>(byte));  // copied as it is examined
    const unsigned char b = fold_byte(byte, ignore_case);
    if (b == static_cast<unsigned char>(compare[matched])) {
      if (matched + 1 < length) {
        ++matched;
        ++pos;
        continue;
      }
      // Complete: the open file is cut where the occurrence begins.
      if (open) {
        current.resize(current.size() - length);
        files.push_back(current);
      }
      open = true;
      current = compare.substr(0, length - 1);
      matched = 0;
      if (length == 1) {
        current.push_back(static_cast<char>(byte));
        ++pos;
      }
      continue;  // with two or more characters the same byte is examined again
    }
    if (matched == 0) {
      ++pos;
      continue;
    }
    // A failed partial match: the byte is examined again, and its copy,
    // made again, overwrites the first one.
    matched = 0;
    if (open) current.pop_back();
  }
  if (open) files.push_back(current);
  return files;
}

}  // namespace vesktest
