// A length-prefixed string of at most 255 characters, the text value of every
// program. It never allocates; what does not fit is cut at 255 and the string
// remembers that it was cut, so the platform can refuse a shortened path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

class bounded_string {
 public:
  static constexpr std::size_t capacity = 255;

  constexpr bounded_string() = default;
  // From a NUL-terminated literal or buffer.
  constexpr bounded_string(const char* text) { append(text); }  // NOLINT(google-explicit-constructor)

  [[nodiscard]] constexpr std::size_t size() const { return length_; }
  [[nodiscard]] constexpr bool empty() const { return length_ == 0; }
  // True once an append or copy had to drop characters.
  [[nodiscard]] constexpr bool was_cut() const { return cut_; }
  // NUL-terminated view of the characters (a stored NUL ends the view early).
  [[nodiscard]] constexpr const char* c_str() const { return data_; }
  [[nodiscard]] constexpr const char* data() const { return data_; }
  // 0-based access; out of range gives 0.
  [[nodiscard]] constexpr char operator[](std::size_t i) const { return i < length_ ? data_[i] : '\0'; }
  [[nodiscard]] constexpr char back() const { return length_ > 0 ? data_[length_ - 1] : '\0'; }

  constexpr void set(std::size_t i, char c) {
    if (i < length_) data_[i] = c;
  }
  constexpr void clear() {
    length_ = 0;
    cut_ = false;
    data_[0] = '\0';
  }
  constexpr bounded_string& append(char c) {
    if (length_ < capacity) {
      data_[length_++] = c;
      data_[length_] = '\0';
    } else {
      cut_ = true;
    }
    return *this;
  }
  constexpr bounded_string& append(const char* text) {
    for (; text != nullptr && *text != '\0'; ++text) append(*text);
    return *this;
  }
  constexpr bounded_string& append(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) append(bytes[i]);
    return *this;
  }
  // The string made the first count bytes of bytes (not inside it), as
  // clear and append would make it, in one pass: the host hands every name
  // of a listing out this way.
  constexpr bounded_string& assign(const char* bytes, std::size_t count) {
    const std::size_t kept = count < capacity ? count : capacity;
    for (std::size_t i = 0; i < kept; ++i) data_[i] = bytes[i];
    length_ = static_cast<std::uint8_t>(kept);
    data_[kept] = '\0';
    cut_ = kept < count;
    return *this;
  }
  constexpr bounded_string& append(const bounded_string& other) {
    for (std::size_t i = 0; i < other.length_; ++i) append(other.data_[i]);
    if (other.cut_) cut_ = true;
    return *this;
  }
  constexpr bounded_string& operator+=(const bounded_string& other) { return append(other); }
  constexpr bounded_string& operator+=(const char* text) { return append(text); }
  constexpr bounded_string& operator+=(char c) { return append(c); }

  // Keeps the first count characters (marks nothing as cut: it is a choice).
  constexpr void truncate(std::size_t count) {
    if (count < length_) {
      length_ = static_cast<std::uint8_t>(count);
      data_[length_] = '\0';
    }
  }
  // Back to a length the string had before appends that were not cut before
  // them: keeps the first count characters and forgets what those appends cut.
  constexpr void cut_back(std::size_t count) {
    truncate(count);
    cut_ = false;
  }
  // Makes the string remember a cut it inherited from what it was built of,
  // so that whatever is built from it is refused as a shortened path.
  constexpr void mark_cut() { cut_ = true; }
  // Drops the first count characters.
  constexpr void erase_front(std::size_t count) {
    if (count >= length_) {
      length_ = 0;
    } else {
      for (std::size_t i = count; i < length_; ++i) data_[i - count] = data_[i];
      length_ = static_cast<std::uint8_t>(length_ - count);
    }
    data_[length_] = '\0';
  }
  // Inserts c before position pos (0-based); cut at the end when full.
  constexpr void insert(std::size_t pos, char c) {
    if (pos > length_) pos = length_;
    if (length_ == capacity) {
      cut_ = true;
      if (pos == capacity) return;
      --length_;
    }
    for (std::size_t i = length_; i > pos; --i) data_[i] = data_[i - 1];
    data_[pos] = c;
    ++length_;
    data_[length_] = '\0';
  }
  // Characters from pos (0-based), at most count of them.
  [[nodiscard]] constexpr bounded_string substr(std::size_t pos, std::size_t count = capacity) const {
    bounded_string out;
    for (std::size_t i = pos; i < length_ && i - pos < count; ++i) out.append(data_[i]);
    return out;
  }
  [[nodiscard]] constexpr bool starts_with(const char* prefix) const {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
      if (i >= length_ || data_[i] != prefix[i]) return false;
    }
    return true;
  }

  friend constexpr bool operator==(const bounded_string& a, const bounded_string& b) {
    if (a.length_ != b.length_) return false;
    for (std::size_t i = 0; i < a.length_; ++i) {
      if (a.data_[i] != b.data_[i]) return false;
    }
    return true;
  }
  friend constexpr bool operator==(const bounded_string& a, const char* b) {
    std::size_t i = 0;
    for (; b[i] != '\0'; ++i) {
      if (i >= a.length_ || a.data_[i] != b[i]) return false;
    }
    return i == a.length_;
  }

  friend constexpr bounded_string operator+(bounded_string a, const bounded_string& b) { return a.append(b); }
  friend constexpr bounded_string operator+(bounded_string a, const char* b) { return a.append(b); }
  friend constexpr bounded_string operator+(bounded_string a, char c) { return a.append(c); }

 private:
  std::uint8_t length_ = 0;
  bool cut_ = false;
  char data_[capacity + 1] = {};
};

}  // namespace dos
