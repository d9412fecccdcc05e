// The programs' random numbers as a backend with 64-bit words draws them: a
// 64-bit linear congruential state, each step's value scrambled with
// splitmix64's finaliser, so that one seed gives the same series on every
// such backend (a repeatable run under DOSHOST_SEED looks alike on Linux and
// on Windows).
#pragma once

#include <cstdint>

namespace dos {

class random_series {
 public:
  // A seed's series; neighbouring seeds give unrelated ones.
  void seed(std::uint64_t value) { state_ = scrambled(value); }
  // 0 to n-1, 0 for n = 0.
  unsigned next(unsigned n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t drawn = scrambled(state_);
    return n == 0 ? 0 : static_cast<unsigned>(drawn % n);
  }

 private:
  static std::uint64_t scrambled(std::uint64_t x) {
    std::uint64_t z = x + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // The series before any seed.
  std::uint64_t state_ = 0x853C49E6748FEA9BULL;
};

}  // namespace dos
