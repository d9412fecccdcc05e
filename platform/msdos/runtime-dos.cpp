// The little runtime a freestanding 16-bit program needs: the memory
// routines the compiler may call, the constructors, and the entry from the
// start-up code.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/dos.h"
#include "platform/msdos/machine-dos.h"

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  const auto* in = static_cast<const unsigned char*>(source);
  while (count-- > 0) *out++ = *in++;
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  const auto* in = static_cast<const unsigned char*>(source);
  if (out < in) {
    while (count-- > 0) *out++ = *in++;
  } else {
    while (count > 0) {
      --count;
      out[count] = in[count];
    }
  }
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  while (count-- > 0) *out++ = static_cast<unsigned char>(value);
  return destination;
}

void* memchr(const void* bytes, int value, size_t count) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  for (; count > 0; --count, ++in) {
    if (*in == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(in);
  }
  return nullptr;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; count > 0; --count, ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* text) {
  size_t count = 0;
  while (text[count] != '\0') ++count;
  return count;
}

// Destructors of static objects never run: the program ends through DOS.
int atexit(void (*)()) {
  return 0;
}

// The names below are the ABI's and the linker script's own.
void __cxa_pure_virtual() {  // NOLINT(bugprone-reserved-identifier)
  dos::exit_program(200);
}

using constructor = void (*)();
extern constructor __init_array_start[];  // NOLINT(bugprone-reserved-identifier)
extern constructor __init_array_end[];    // NOLINT(bugprone-reserved-identifier)

void dos_program_start();

// Called by the start-up code with the stack and .bss ready.
[[noreturn]] void dos_start() {
  for (constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  dos_program_start();
  dos::program_main();
  dos::exit_program(0);
}
}
