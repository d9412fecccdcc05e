// Bytes that a program keeps outside its data: the large buffers of vesk's
// engine. On the host they are plain arrays and pointers, so code written
// against these names compiles to what it would be without them; the DOS
// backend keeps them in a segment of their own, beyond the 64 KB that data
// and stack share (platform/dos/far_memory.h).
//
//   far_buffer<N, Tag>   N bytes; data() gives a far_byte_ptr to them
//   far_byte_ptr         a pointer to such bytes, with [], + and -
//   far_const_byte_ptr   the same for reading
//   far_index_of         memchr: the index of the first b, or n
//   far_index_of_pair    the first place that passes a far_pair_test, or n
//   far_equal            memcmp == 0 against near bytes
//   far_copy             memcpy between far bytes
//   copy_from_far        memcpy from far bytes to near ones
// read_handle and write_handle take far pointers as well as near ones.
#pragma once

#include <cstddef>
#include <cstring>

namespace dos {

// Two of a pattern's characters at their distance, and a third that rules
// out most places where the two stand by chance: place j of p passes when
// (p[j + first_offset] | first_mask) == first_value, and the same for the
// second and the third. A mask of 0x20 with a lower-case letter's value
// takes both cases of the letter.
struct far_pair_test {
  unsigned char first_mask = 0;
  unsigned char first_value = 0;
  unsigned char second_mask = 0;
  unsigned char second_value = 0;
  unsigned char third_mask = 0;
  unsigned char third_value = 0;
  std::size_t first_offset = 0;
  std::size_t second_offset = 0;
  std::size_t third_offset = 0;
};

}  // namespace dos

#if defined(DOSSUITE_BACKEND_DOS)
#include "platform/dos/far_memory.h"
#else

namespace dos {

using far_byte_ptr = unsigned char*;
using far_const_byte_ptr = const unsigned char*;

// Tag tells two buffers of one size apart (on DOS each is its own storage).
template <std::size_t N, typename Tag>
class far_buffer {
 public:
  far_byte_ptr data() { return bytes_; }

 private:
  unsigned char bytes_[N];
};

inline std::size_t far_index_of(far_const_byte_ptr p, unsigned char b, std::size_t n) {
  const void* hit = std::memchr(p, b, n);
  return hit == nullptr ? n : static_cast<std::size_t>(static_cast<far_const_byte_ptr>(hit) - p);
}

// The first of the places 0 to n-1 of p that passes test, or n; the caller
// makes sure that the bytes the test reads at each of them lie in p's
// buffer. Many places are tested at once, with the widest vectors the
// processor has (platform/host/pair_search.cpp).
std::size_t far_index_of_pair(far_const_byte_ptr p, const far_pair_test& test, std::size_t n);

inline bool far_equal(far_const_byte_ptr p, const unsigned char* q, std::size_t n) {
  return std::memcmp(p, q, n) == 0;
}

inline void far_copy(far_byte_ptr to, far_const_byte_ptr from, std::size_t n) {
  std::memcpy(to, from, n);
}

inline void copy_from_far(void* to, far_const_byte_ptr from, std::size_t n) {
  std::memcpy(to, from, n);
}

}  // namespace dos

#endif
