/* The bulk routines of far memory (platform/msdos/far_memory.h): bytes of the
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

/* Place by place: the first j below n where all three bytes pass their tests. */
size_t dos_far_index_of_pair(uint32_t first, uint32_t second, uint32_t third, size_t n, uint32_t tests,
                             uint32_t third_test) {
  far_in a = (far_in)first;
  far_in b = (far_in)second;
  far_in c = (far_in)third;
  const unsigned char am = (unsigned char)tests;
  const unsigned char av = (unsigned char)(tests >> 8);
  const unsigned char bm = (unsigned char)(tests >> 16);
  const unsigned char bv = (unsigned char)(tests >> 24);
  const unsigned char cm = (unsigned char)third_test;
  const unsigned char cv = (unsigned char)(third_test >> 8);
  for (size_t j = 0; j < n; ++j) {
    if ((unsigned char)(a[j] | am) == av && (unsigned char)(b[j] | bm) == bv &&
        (unsigned char)(c[j] | cm) == cv) {
      return j;
    }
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
