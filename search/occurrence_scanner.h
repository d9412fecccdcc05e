// The matching rule of vesk's engine, block by block: finds where the
// occurrences end that a single forward pass finds, a pass that after a
// failed partial match goes on from the failing byte.
//
// The rule only ever takes a place where the whole pattern stands, so the
// scan looks for those places first and leaves the rule aside wherever
// the pattern does not stand. Its fast paths, by name:
//   - rarest byte: memchr finds the pattern's rarest character, as long
//     as it is rare in the file;
//   - rare pair: then two of the pattern's rarer characters, at their
//     distance in the pattern, find where the whole pattern may stand; the
//     platform tests many places at a time (far_index_of_pair), and a
//     third character with them;
//   - sync byte: a byte that tells the rule's state by itself (one the
//     pattern does not hold, or holds only as its first character) spares
//     following the rule over the text before it;
//   - the rule itself (follow_rule), from a known state: its idle steps
//     skip to where the pattern's first two characters stand side by side,
//     so it keeps a steady rate on any text; it takes over a block where
//     the pattern stands often but the rule steps over it.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/dos.h"

namespace vesk {

using byte = unsigned char;
// The blocks lie in the engine's read buffer, which a DOS build keeps
// outside its data segment; on the host this is a plain pointer.
using block_pointer = dos::far_const_byte_ptr;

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

// Two characters of the pattern at their distance in it, and a third: a
// place j holds the pair when the first stands at j + first_offset, the
// second at j + second_offset and the third at j + third_offset.
using char_pair = dos::far_pair_test;

inline char_pair pair_of(const byte_class& first, const byte_class& second, const byte_class& third,
                         std::size_t first_offset, std::size_t second_offset, std::size_t third_offset) {
  return {first.mask,  first.value,  second.mask,   second.value, third.mask,
          third.value, first_offset, second_offset, third_offset};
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
  void new_block(block_pointer block, std::size_t n) {
    block_ = block;
    size_ = n;
    next_exact_ = next_other_ = 0;
    known_exact_ = known_other_ = false;
    asked_ = 0;
  }
  // First position >= from holding the class, or the block size.
  std::size_t find(std::size_t from) {
    if (!two_cases_) return scan(exact_, from);
    if (from < asked_) known_exact_ = known_other_ = false;
    asked_ = from;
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
    return from + dos::far_index_of(block_ + from, b, size_ - from);
  }

  block_pointer block_{};
  std::size_t size_ = 0;
  byte exact_ = 0;
  byte other_ = 0;
  bool two_cases_ = false;
  std::size_t next_exact_ = 0;
  std::size_t next_other_ = 0;
  std::size_t asked_ = 0;
  bool known_exact_ = false;
  bool known_other_ = false;
};

// Finds the occurrences of one pattern in the blocks of one file, in order.
class occurrence_scanner {
 public:
  // compare: the pattern as compared (upper case under ignore-case), 1 to
  // 255 characters, filled in before the first block.
  occurrence_scanner(const byte* compare, std::size_t length, bool ignore_case);

  // The next block, of n bytes; a partial match at the end of the last one goes on.
  void start_block(block_pointer block, std::size_t n);
  // From pos on: the place of the last byte of the next occurrence that ends
  // in this block, or the block size when there is none.
  std::size_t next_occurrence_end(std::size_t pos);
  // Where the scan goes on after an occurrence that ended at last.
  [[nodiscard]] std::size_t resume_after(std::size_t last) const { return length_ == 1 ? last + 1 : last; }

 private:
  // The rule's state after a byte that tells it by itself, or not_sync.
  static constexpr byte not_sync = 0xFF;

  [[nodiscard]] byte fold(byte b) const;
  void prepare();
  void choose_rare_pair();
  std::size_t continue_partial_match(std::size_t& pos, std::size_t end);
  std::size_t follow_rule(std::size_t pos, std::size_t end);
  std::size_t find_standing(std::size_t from);
  [[nodiscard]] bool whole_pattern_at(std::size_t s) const;
  std::size_t sync_before(std::size_t place, std::size_t low);
  void note_false_hit(std::size_t pos);

  const byte* compare_;
  std::size_t length_;
  bool ignore_case_;
  bool prepared_ = false;
  byte_class first_;
  class_finder first_finder_;
  char_pair leading_;  // the first two characters, side by side
  char_pair rare_;
  std::size_t rarest_offset_ = 0;  // of the rarer character of rare_
  class_finder rarest_finder_;
  std::size_t rarest_hits_ = 0;  // in this block
  bool rarest_alone_ = false;    // the rarest character is rare enough so far
  byte sync_state_[256] = {};
  std::size_t false_hits_ = 0;  // places of this block where the rare pair misled
  bool rule_only_ = false;      // the rare pair misleads too often in this block
  std::size_t matched_ = 0;     // characters of the pattern matched so far
  block_pointer block_{};
  std::size_t size_ = 0;
};

}  // namespace vesk
