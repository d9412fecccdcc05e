// Far bytes on DOS: one segment beyond the data-and-stack segment (its
// paragraph after DGROUP, set up by the start-up code) holds every
// far_buffer, and FS points at it for the whole run. A far pointer is an
// offset in that segment. GCC's named address space __seg_fs is C only, so
// C++ reads a byte through one instruction with an FS prefix, and the bulk
// routines are C (far-dos.c).
// Included by platform/far_memory.h, after far_pair_test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

class far_const_byte_ptr {
 public:
  constexpr far_const_byte_ptr() = default;
  constexpr explicit far_const_byte_ptr(std::uint32_t offset) : offset_(offset) {}

  unsigned char operator[](std::size_t i) const {
    unsigned char value;
    // The operand is the offset as if it were near memory; FS makes it far.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an offset in the far segment
    asm("movb %%fs:%1, %0" : "=q"(value) : "m"(*reinterpret_cast<const unsigned char*>(offset_ + i)));
    return value;
  }
  unsigned char operator*() const { return (*this)[0]; }
  far_const_byte_ptr operator+(std::size_t n) const { return far_const_byte_ptr(offset_ + n); }
  std::ptrdiff_t operator-(far_const_byte_ptr other) const {
    return static_cast<std::ptrdiff_t>(offset_ - other.offset_);
  }
  [[nodiscard]] constexpr std::uint32_t offset() const { return offset_; }

 private:
  std::uint32_t offset_ = 0;
};

class far_byte_ptr {
 public:
  constexpr far_byte_ptr() = default;
  constexpr explicit far_byte_ptr(std::uint32_t offset) : offset_(offset) {}

  operator far_const_byte_ptr() const {
    return far_const_byte_ptr(offset_);
  }  // NOLINT(google-explicit-constructor)
  unsigned char operator[](std::size_t i) const { return far_const_byte_ptr(offset_)[i]; }
  far_byte_ptr operator+(std::size_t n) const { return far_byte_ptr(offset_ + n); }
  [[nodiscard]] constexpr std::uint32_t offset() const { return offset_; }

 private:
  std::uint32_t offset_ = 0;
};

// The storage is one static array per buffer type, which the linker script
// (exe.ld) places in the far segment by its section name; the object itself
// is empty, so a buffer inside a local object takes no stack. (A DOS program
// holds each buffer once: the engine is not re-entered.)
template <std::size_t N, typename Tag>
class far_buffer {
 public:
  far_byte_ptr data() {
    return far_byte_ptr(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(storage)));
  }

 private:
  static inline unsigned char storage[N];
};

}  // namespace dos

extern "C" {
std::size_t dos_far_index_of(std::uint32_t p, unsigned char b, std::size_t n);
std::size_t dos_far_index_of_pair(std::uint32_t first, std::uint32_t second, std::uint32_t third,
                                  std::size_t n, std::uint32_t tests, std::uint32_t third_test);
int dos_far_equal(std::uint32_t p, const unsigned char* q, std::size_t n);
void dos_far_copy(std::uint32_t to, std::uint32_t from, std::size_t n);
void dos_copy_from_far(void* to, std::uint32_t from, std::size_t n);
}

namespace dos {

inline std::size_t far_index_of(far_const_byte_ptr p, unsigned char b, std::size_t n) {
  return dos_far_index_of(p.offset(), b, n);
}
// The bytes of the tests travel in words: first mask, first value, second
// mask and second value from the low end; the third's mask and value.
inline std::size_t far_index_of_pair(far_const_byte_ptr p, const far_pair_test& test, std::size_t n) {
  const std::uint32_t tests = test.first_mask | static_cast<std::uint32_t>(test.first_value) << 8 |
                              static_cast<std::uint32_t>(test.second_mask) << 16 |
                              static_cast<std::uint32_t>(test.second_value) << 24;
  const std::uint32_t third_test = test.third_mask | static_cast<std::uint32_t>(test.third_value) << 8;
  return dos_far_index_of_pair(p.offset() + test.first_offset, p.offset() + test.second_offset,
                               p.offset() + test.third_offset, n, tests, third_test);
}
inline bool far_equal(far_const_byte_ptr p, const unsigned char* q, std::size_t n) {
  return dos_far_equal(p.offset(), q, n) != 0;
}
inline void far_copy(far_byte_ptr to, far_const_byte_ptr from, std::size_t n) {
  dos_far_copy(to.offset(), from.offset(), n);
}
inline void copy_from_far(void* to, far_const_byte_ptr from, std::size_t n) {
  dos_copy_from_far(to, from.offset(), n);
}

[[nodiscard]] int read_handle(dos_handle handle, far_byte_ptr buffer, std::size_t count, std::size_t& done);
[[nodiscard]] int write_handle(dos_handle handle, far_const_byte_ptr buffer, std::size_t count);

}  // namespace dos
