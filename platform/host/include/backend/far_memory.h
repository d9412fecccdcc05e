// Far bytes on the host: plain arrays and pointers, and the C library's
// routines, so that the engine compiles to what it would be without them
// (see platform/far_memory.h for the names).
// Included by platform/far_memory.h, after far_pair_test.
#pragma once

#include <cstddef>
#include <cstring>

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
