// far_index_of_pair on the host: vesk's search for the places where two of
// its pattern's characters stand at their distance, with a third. On
// x86-64 it tests 16 places at a time with SSE2, which every x86-64 has,
// 32 with AVX2 and 64 with AVX-512 where the processor has them (chosen
// once, at the first call); other processors test a machine word at a time.
#include "platform/host/pair_search.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dos {
namespace {

using host::pair_finder;
using host::pair_search_way;

bool third_passes(const unsigned char* p, const far_pair_test& test, std::size_t j) {
  return static_cast<unsigned char>(p[j + test.third_offset] | test.third_mask) == test.third_value;
}

bool passes_at(const unsigned char* p, const far_pair_test& test, std::size_t j) {
  return static_cast<unsigned char>(p[j + test.first_offset] | test.first_mask) == test.first_value &&
         static_cast<unsigned char>(p[j + test.second_offset] | test.second_mask) == test.second_value &&
         third_passes(p, test, j);
}

std::size_t bytewise_from(const unsigned char* p, const far_pair_test& test, std::size_t j, std::size_t n) {
  for (; j < n; ++j) {
    if (passes_at(p, test, j)) return j;
  }
  return n;
}

// A word at a time: the bytes of a word where both tests come out zero
// have their high bit set, exact up to the first such byte.
std::size_t wordwise(const unsigned char* p, const far_pair_test& test, std::size_t n) {
  using word = std::uint64_t;
  constexpr word ones = ~word{0} / 0xFF;
  constexpr word highs = ones * 0x80;
  const unsigned char* a = p + test.first_offset;
  const unsigned char* b = p + test.second_offset;
  const word am = test.first_mask * ones;
  const word av = test.first_value * ones;
  const word bm = test.second_mask * ones;
  const word bv = test.second_value * ones;
  std::size_t j = 0;
  for (; n - j >= sizeof(word); j += sizeof(word)) {
    word x;
    word y;
    std::memcpy(&x, a + j, sizeof x);
    std::memcpy(&y, b + j, sizeof y);
    const word both = ((x | am) ^ av) | ((y | bm) ^ bv);
    // Whichever byte order the word has, the bytes themselves tell.
    if (((both - ones) & ~both & highs) != 0) {
      const std::size_t k = bytewise_from(p, test, j, j + sizeof(word));
      if (k < j + sizeof(word)) return k;
    }
  }
  return bytewise_from(p, test, j, n);
}

#if defined(__x86_64__)

std::size_t lowest(std::uint64_t hits) {
  return static_cast<std::size_t>(__builtin_ctzll(hits));
}

// Both vector searches: two vectors of places a round, then one more at
// most; the last vector's worth of places is tested again when some are
// left, as places that already failed fail again. Too few places for a
// vector go byte by byte. All three tests are vector tests: in text of few
// letters (hex) one place in a few hundred passes the first two by chance,
// and a branch for each would cost more than the third test does. The
// masks are applied only when a test has one (masked).

template <bool masked>
std::size_t sse2_search(const unsigned char* p, const far_pair_test& test, std::size_t n) {
  constexpr std::size_t width = 16;
  if (n < width) return bytewise_from(p, test, 0, n);
  const auto splat = [&](unsigned char x) { return _mm_set1_epi8(static_cast<char>(x)); };
  const unsigned char* a = p + test.first_offset;
  const unsigned char* b = p + test.second_offset;
  const unsigned char* c = p + test.third_offset;
  const __m128i am = splat(test.first_mask);
  const __m128i bm = splat(test.second_mask);
  const __m128i cm = splat(test.third_mask);
  const __m128i av = splat(test.first_value);
  const __m128i bv = splat(test.second_value);
  const __m128i cv = splat(test.third_value);
  const auto one = [&](const unsigned char* q, __m128i mask, __m128i value) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return _mm_cmpeq_epi8(masked ? _mm_or_si128(x, mask) : x, value);
  };
  const auto hits = [&](std::size_t j) {
    const __m128i v =
        _mm_and_si128(_mm_and_si128(one(a + j, am, av), one(b + j, bm, bv)), one(c + j, cm, cv));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
  };
  std::size_t j = 0;
  for (; n - j >= 2 * width; j += 2 * width) {
    const std::uint32_t mask = hits(j) | hits(j + width) << width;
    if (mask != 0) return j + lowest(mask);
  }
  if (n - j >= width) {
    const std::uint32_t mask = hits(j);
    if (mask != 0) return j + lowest(mask);
    j += width;
  }
  if (j == n) return n;
  const std::uint32_t mask = hits(n - width);
  return mask != 0 ? n - width + lowest(mask) : n;
}

template <bool masked>
__attribute__((target("avx2"))) std::size_t avx2_search(const unsigned char* p, const far_pair_test& test,
                                                        std::size_t n) {
  constexpr std::size_t width = 32;
  if (n < width) return bytewise_from(p, test, 0, n);
  const auto splat = [&](unsigned char x) __attribute__((target("avx2"))) {
    return _mm256_set1_epi8(static_cast<char>(x));
  };
  const unsigned char* a = p + test.first_offset;
  const unsigned char* b = p + test.second_offset;
  const unsigned char* c = p + test.third_offset;
  const __m256i am = splat(test.first_mask);
  const __m256i bm = splat(test.second_mask);
  const __m256i cm = splat(test.third_mask);
  const __m256i av = splat(test.first_value);
  const __m256i bv = splat(test.second_value);
  const __m256i cv = splat(test.third_value);
  const auto one = [&](const unsigned char* q, __m256i mask, __m256i value) __attribute__((target("avx2"))) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    return _mm256_cmpeq_epi8(masked ? _mm256_or_si256(x, mask) : x, value);
  };
  const auto hits = [&](std::size_t j) __attribute__((target("avx2"))) {
    return _mm256_and_si256(_mm256_and_si256(one(a + j, am, av), one(b + j, bm, bv)), one(c + j, cm, cv));
  };
  const auto mask_of = [&](__m256i v) __attribute__((target("avx2"))) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  };
  std::size_t j = 0;
  for (; n - j >= 2 * width; j += 2 * width) {
    const __m256i low = hits(j);
    const __m256i high = hits(j + width);
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any) != 0) continue;
    return j + lowest(mask_of(low) | static_cast<std::uint64_t>(mask_of(high)) << width);
  }
  if (n - j >= width) {
    const std::uint32_t mask = mask_of(hits(j));
    if (mask != 0) return j + lowest(mask);
    j += width;
  }
  if (j == n) return n;
  const std::uint32_t mask = mask_of(hits(n - width));
  return mask != 0 ? n - width + lowest(mask) : n;
}

// With AVX-512 (its byte instructions, BW): 64 places a vector. Each test
// is a difference, (byte | mask) ^ value, zero where the byte passes; one
// ternary-logic instruction makes a difference and ORs it into the others,
// so a place passes where the OR of the three is zero. Four vectors a
// round are folded by their minimum into one test of zero: the loads, not
// the tests, then bound the loop.
// Ternary-logic tables, with A, B and C the three operands in order.
constexpr int a_or_b_xor_c = 0x56;  // (A | B) ^ C
constexpr int a_or_b_or_c = 0xFE;
constexpr int a_or_b_xor_c_of_b = 0xF6;  // A | (B ^ C)

template <bool masked>
__attribute__((target("avx512bw"))) std::size_t avx512_search(const unsigned char* p,
                                                              const far_pair_test& test, std::size_t n) {
  constexpr std::size_t width = 64;
  constexpr std::size_t round = 4 * width;
  if (n < width) return avx2_search<masked>(p, test, n);
  const auto splat = [&](unsigned char x) __attribute__((target("avx512bw"))) {
    return _mm512_set1_epi8(static_cast<char>(x));
  };
  const unsigned char* a = p + test.first_offset;
  const unsigned char* b = p + test.second_offset;
  const unsigned char* c = p + test.third_offset;
  const __m512i am = splat(test.first_mask);
  const __m512i bm = splat(test.second_mask);
  const __m512i cm = splat(test.third_mask);
  const __m512i av = splat(test.first_value);
  const __m512i bv = splat(test.second_value);
  const __m512i cv = splat(test.third_value);
  const auto difference = [&](std::size_t j) __attribute__((target("avx512bw"))) {
    const __m512i x = _mm512_loadu_si512(a + j);
    const __m512i y = _mm512_loadu_si512(b + j);
    const __m512i z = _mm512_loadu_si512(c + j);
    if constexpr (masked) {
      return _mm512_ternarylogic_epi32(_mm512_ternarylogic_epi32(x, am, av, a_or_b_xor_c),
                                       _mm512_ternarylogic_epi32(y, bm, bv, a_or_b_xor_c),
                                       _mm512_ternarylogic_epi32(z, cm, cv, a_or_b_xor_c), a_or_b_or_c);
    } else {
      const __m512i d = _mm512_xor_si512(x, av);
      return _mm512_ternarylogic_epi32(_mm512_ternarylogic_epi32(d, y, bv, a_or_b_xor_c_of_b), z, cv,
                                       a_or_b_xor_c_of_b);
    }
  };
  const auto passing = [&](__m512i d) __attribute__((target("avx512bw"))) {
    return static_cast<std::uint64_t>(_mm512_testn_epi8_mask(d, d));
  };
  std::size_t j = 0;
  for (; n - j >= round; j += round) {
    const __m512i d0 = difference(j);
    const __m512i d1 = difference(j + width);
    const __m512i d2 = difference(j + 2 * width);
    const __m512i d3 = difference(j + 3 * width);
    const __m512i least = _mm512_min_epu8(_mm512_min_epu8(d0, d1), _mm512_min_epu8(d2, d3));
    if (passing(least) == 0) continue;
    if (passing(d0) != 0) return j + lowest(passing(d0));
    if (passing(d1) != 0) return j + width + lowest(passing(d1));
    if (passing(d2) != 0) return j + 2 * width + lowest(passing(d2));
    return j + 3 * width + lowest(passing(d3));
  }
  for (; n - j >= width; j += width) {
    const std::uint64_t mask = passing(difference(j));
    if (mask != 0) return j + lowest(mask);
  }
  if (j == n) return n;
  const std::uint64_t mask = passing(difference(n - width));
  return mask != 0 ? n - width + lowest(mask) : n;
}

bool any_mask(const far_pair_test& test) {
  return (test.first_mask | test.second_mask | test.third_mask) != 0;
}

std::size_t with_sse2(const unsigned char* p, const far_pair_test& test, std::size_t n) {
  return any_mask(test) ? sse2_search<true>(p, test, n) : sse2_search<false>(p, test, n);
}

__attribute__((target("avx2"))) std::size_t with_avx2(const unsigned char* p, const far_pair_test& test,
                                                      std::size_t n) {
  return any_mask(test) ? avx2_search<true>(p, test, n) : avx2_search<false>(p, test, n);
}

__attribute__((target("avx512bw"))) std::size_t with_avx512(const unsigned char* p, const far_pair_test& test,
                                                            std::size_t n) {
  return any_mask(test) ? avx512_search<true>(p, test, n) : avx512_search<false>(p, test, n);
}

constexpr pair_search_way all_ways[] = {
    {"avx512", with_avx512}, {"avx2", with_avx2}, {"sse2", with_sse2}, {"words", wordwise}};

// The wider ways only where the processor has them.
std::size_t skipped_ways() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) return 0;
  return __builtin_cpu_supports("avx2") ? 1 : 2;
}

#else

constexpr pair_search_way all_ways[] = {{"words", wordwise}};

std::size_t skipped_ways() {
  return 0;
}

#endif

}  // namespace

const pair_search_way* host::pair_search_ways(std::size_t& count) {
  static const std::size_t skipped = skipped_ways();
  count = std::size(all_ways) - skipped;
  return all_ways + skipped;
}

std::size_t far_index_of_pair(far_const_byte_ptr p, const far_pair_test& test, std::size_t n) {
  static const pair_finder finder = [] {
    std::size_t count = 0;
    return host::pair_search_ways(count)->find;
  }();
  return finder(p, test, n);
}

}  // namespace dos
