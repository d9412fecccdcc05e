/* The bulk routines of far memory (platform/dos/far_memory.h): bytes of the
   far segment, which FS holds, through GCC's named address space. The C++
   side passes offsets in that segment. */
#include <stddef.h>
#include <stdint.h>

typedef const __seg_fs unsigned char* far_in;
typedef __seg_fs unsigned char* far_out;

size_t dos_far_index_of(uint32_t p, unsigned char b, size_t n) {
  far_in bytes = (far_in)p;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == b) return i;
  }
  return n;
}

int dos_far_equal(uint32_t p, const unsigned char* q, size_t n) {
  far_in bytes = (far_in)p;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] != q[i]) return 0;
  }
  return 1;
}

void dos_far_copy(uint32_t to, uint32_t from, size_t n) {
  far_out out = (far_out)to;
  far_in in = (far_in)from;
  for (size_t i = 0; i < n; ++i) out[i] = in[i];
}

void dos_copy_from_far(void* to, uint32_t from, size_t n) {
  unsigned char* out = (unsigned char*)to;
  far_in in = (far_in)from;
  for (size_t i = 0; i < n; ++i) out[i] = in[i];
}
