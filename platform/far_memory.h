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
//   far_equal            memcmp == 0 against near bytes
//   far_copy             memcpy between far bytes
//   copy_from_far        memcpy from far bytes to near ones
// read_handle and write_handle take far pointers as well as near ones.
#pragma once

#include <cstddef>
#include <cstring>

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
