// The matching rule of vesk's engine, block by block: finds where the
// occurrences end that a single forward pass finds, a pass that after a
// failed partial match goes on from the failing byte. The scan jumps to the
// places that can change the rule's state instead of stepping byte by byte.
#pragma once

#include <cstddef>
#include <cstring>

namespace vesk {

using byte = unsigned char;

// One character of the compare form as a byte test: (b | mask) == value.
// Under ignore-case an upper-case letter accepts both cases.
struct byte_class {
  byte mask = 0;
  byte value = 0;

  [[nodiscard]] bool matches(byte b) const { return static_cast<byte>(b | mask) == value; }
};

inline byte_class class_of(byte c, bool ignore_case) {
  if (ignore_case && c >= 'A' && c <= 'Z') return {0x20, static_cast<byte>(c | 0x20)};
  return {0, c};
}

// Finds the bytes of one class in a block, front to back. A two-case class
// is two memchr streams whose next hits are kept, so each byte of the block
// is looked at once per case.
class class_finder {
 public:
  void start(const byte_class& cls) {
    exact_ = cls.value;
    other_ = static_cast<byte>(cls.value & ~0x20);
    two_cases_ = cls.mask != 0;
  }
  // A new block of n bytes: forget the hits of the last one.
  void new_block(const byte* block, std::size_t n) {
    block_ = block;
    size_ = n;
    next_exact_ = next_other_ = 0;
    known_exact_ = known_other_ = false;
  }
  // First position >= from holding the class, or the block size. The
  // positions asked for never go down within a block.
  std::size_t find(std::size_t from) {
    if (!two_cases_) return scan(exact_, from);
    if (!known_exact_ || next_exact_ < from) {
      next_exact_ = scan(exact_, from);
      known_exact_ = true;
    }
    if (!known_other_ || next_other_ < from) {
      next_other_ = scan(other_, from);
      known_other_ = true;
    }
    return next_exact_ < next_other_ ? next_exact_ : next_other_;
  }

 private:
  std::size_t scan(byte b, std::size_t from) const {
    if (from >= size_) return size_;
    const void* hit = std::memchr(block_ + from, b, size_ - from);
    return hit == nullptr ? size_ : static_cast<std::size_t>(static_cast<const byte*>(hit) - block_);
  }

  const byte* block_ = nullptr;
  std::size_t size_ = 0;
  byte exact_ = 0;
  byte other_ = 0;
  bool two_cases_ = false;
  std::size_t next_exact_ = 0;
  std::size_t next_other_ = 0;
  bool known_exact_ = false;
  bool known_other_ = false;
};

// Finds the occurrences of one pattern in the blocks of one file, in order.
class occurrence_scanner {
 public:
  // compare: the pattern as compared (upper case under ignore-case), 1 to
  // 255 characters; it is read from the first block on.
  occurrence_scanner(const byte* compare, std::size_t length, bool ignore_case);

  // The next block, of n bytes; a partial match at the end of the last one goes on.
  void start_block(const byte* block, std::size_t n);
  // From pos on: the place of the last byte of the next occurrence that ends
  // in this block, or the block size when there is none.
  std::size_t next_occurrence_end(std::size_t pos);
  // Where the scan goes on after an occurrence that ended at last.
  [[nodiscard]] std::size_t resume_after(std::size_t last) const { return length_ == 1 ? last + 1 : last; }

 private:
  [[nodiscard]] byte fold(byte b) const;
  std::size_t next_occurrence(std::size_t from, std::size_t n, std::size_t& carried);
  std::size_t next_occurrence(std::size_t from, std::size_t n, std::size_t stop, std::size_t& carried,
                              std::size_t& idle);
  [[nodiscard]] std::size_t matched_length(std::size_t start, std::size_t n) const;
  void prepare(std::size_t n);
  void choose_anchor(std::size_t n);
  std::size_t next_occurrence_by_anchor(std::size_t from, std::size_t n, std::size_t& carried);
  std::size_t next_whole_pattern(std::size_t p, std::size_t n);
  [[nodiscard]] bool whole_pattern_at(std::size_t s) const;
  [[nodiscard]] std::size_t idle_place(std::size_t p, std::size_t near, std::size_t n) const;
  std::size_t find_pair(std::size_t from, std::size_t n);
  [[nodiscard]] std::size_t find_pair_by_words(std::size_t i, std::size_t limit) const;

  const byte* compare_;
  std::size_t length_;
  bool ignore_case_;
  byte_class first_;
  byte_class second_;
  class_finder first_finder_;
  std::size_t block_false_hits_ = 0;
  bool word_scan_ = false;
  bool prepared_ = false;
  bool anchor_usable_ = false;
  bool anchored_ = false;
  std::size_t anchor_offset_ = 0;
  byte_class anchor_;
  class_finder anchor_finder_;
  std::size_t anchor_false_hits_ = 0;
  std::size_t matched_ = 0;  // characters of the pattern matched so far
  const byte* block_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vesk
