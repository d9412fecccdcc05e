// Bytes that a program keeps outside its data: the large buffers of vesk's
// engine. On the host they are plain arrays and pointers, so code written
// against these names compiles to what it would be without them; the DOS
// backend keeps them in a segment of their own, beyond the 64 KB that data
// and stack share (platform/msdos/far_memory.h).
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

// The backend's far pointers and buffers (its include folder's backend/far_memory.h).
#include "backend/far_memory.h"
