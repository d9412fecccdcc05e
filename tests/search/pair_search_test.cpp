// The host's vector search for the engine's character pairs, each way this
// processor can run, against a byte-by-byte look: every length around the
// vector widths, hits in every lane and at the last place, both cases
// through the masks, and buffers that end where the last test reads (so
// that a read past them shows under the address sanitizer).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/pair_search.h"

namespace vesktest {
namespace {

std::size_t bytewise(const unsigned char* p, const dos::far_pair_test& t, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    if (static_cast<unsigned char>(p[j + t.first_offset] | t.first_mask) == t.first_value &&
        static_cast<unsigned char>(p[j + t.second_offset] | t.second_mask) == t.second_value &&
        static_cast<unsigned char>(p[j + t.third_offset] | t.third_mask) == t.third_value) {
      return j;
    }
  }
  return n;
}

// A test of three of the alphabet's bytes; a letter's test takes both cases
// now and then.
dos::far_pair_test random_test(std::mt19937& rng, const std::string& alphabet, std::size_t span) {
  const auto one = [&](unsigned char& mask, unsigned char& value) {
    value = static_cast<unsigned char>(alphabet[rng() % alphabet.size()]);
    mask = 0;
    if (value >= 'A' && value <= 'Z' && rng() % 2 == 0) {
      mask = 0x20;
      value = static_cast<unsigned char>(value | 0x20);
    }
  };
  dos::far_pair_test t;
  one(t.first_mask, t.first_value);
  one(t.second_mask, t.second_value);
  one(t.third_mask, t.third_value);
  t.first_offset = rng() % span;
  t.second_offset = rng() % span;
  t.third_offset = rng() % span;
  return t;
}

std::size_t reach(const dos::far_pair_test& t) {
  std::size_t r = t.first_offset;
  if (t.second_offset > r) r = t.second_offset;
  if (t.third_offset > r) r = t.third_offset;
  return r;
}

TEST(PairSearch, EveryWayFindsTheFirstPlaceThatPassesAllThreeTests) {
  std::size_t count = 0;
  const dos::host::pair_search_way* ways = dos::host::pair_search_ways(count);
  ASSERT_GE(count, 1U);
  std::mt19937 rng(24);
  const std::string alphabets[] = {"ABab", "ABCabc\n", "0123456789abcdef", std::string("A\0a\xC1\xE1 ", 6)};
  for (int round = 0; round < 6000; ++round) {
    const std::string& alphabet = alphabets[round % std::size(alphabets)];
    const std::size_t span = round % 3 == 0 ? 3 : 1 + rng() % 300;
    const dos::far_pair_test t = random_test(rng, alphabet, span);
    const std::size_t n = round < 300 ? static_cast<std::size_t>(round) : rng() % 700;
    // Exactly the bytes the tests read, so that a read past them is caught.
    std::vector<unsigned char> buffer(n + reach(t));
    for (auto& b : buffer) b = static_cast<unsigned char>(alphabet[rng() % alphabet.size()]);
    const std::size_t expected = bytewise(buffer.data(), t, n);
    for (std::size_t w = 0; w < count; ++w) {
      ASSERT_EQ(ways[w].find(buffer.data(), t, n), expected)
          << ways[w].name << ", round " << round << ", n " << n << ", offsets " << t.first_offset << " "
          << t.second_offset << " " << t.third_offset;
    }
    ASSERT_EQ(dos::far_index_of_pair(buffer.data(), t, n), expected) << "round " << round;
  }
}

// Every length up to 200, and those around the rounds of the widest way
// (four vectors of 64 places), so that a hit stands in each vector of a round.
std::vector<std::size_t> lane_lengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 200; ++n) lengths.push_back(n);
  for (const std::size_t n : {255, 256, 257, 319, 320, 321, 383, 384, 511, 512, 513, 600})
    lengths.push_back(n);
  return lengths;
}

TEST(PairSearch, AOneHitIsFoundInEveryLaneAndAtTheLastPlace) {
  std::size_t count = 0;
  const dos::host::pair_search_way* ways = dos::host::pair_search_ways(count);
  // With a case mask on the first test, and with none on any.
  const dos::far_pair_test tests[] = {{0x20, 'q', 0, 'Z', 0, '!', 0, 2, 5},
                                      {0, 'Q', 0, 'Z', 0, '!', 0, 2, 5}};
  for (const dos::far_pair_test& t : tests) {
    for (const std::size_t n : lane_lengths()) {
      for (std::size_t at = 0; at < n; ++at) {
        std::vector<unsigned char> buffer(n + 5, 'x');
        buffer[at] = 'Q';
        buffer[at + 2] = 'Z';
        buffer[at + 5] = '!';
        // The same pair without its third byte, just before: no place.
        if (at >= 1) {
          buffer[at - 1] = 'q';
          buffer[at + 1] = 'Z';
        }
        for (std::size_t w = 0; w < count; ++w) {
          ASSERT_EQ(ways[w].find(buffer.data(), t, n), at) << ways[w].name << ", n " << n << ", at " << at;
          buffer[at + 5] = '?';
          ASSERT_EQ(ways[w].find(buffer.data(), t, n), n) << ways[w].name << ", n " << n << ", none";
          buffer[at + 5] = '!';
        }
      }
    }
  }
}

}  // namespace
}  // namespace vesktest
