// The program thread's exchanges with the world outside the process: output
// that leaves it, input that comes in, the clock read, a host call that
// looks at files or changes them. Each is counted once it is over (a host
// call that looks at files also as it begins: see exchange).
//
// Between two exchanges nobody outside can tell when the program made a
// call that the layer answers from its own memory, nor what it found: such
// a call may as well have been made at the last look the layer took at the
// host before it, and be answered as of that look (see change_watch). So a
// file read ahead before a look, under a watch that reported no change at
// that look, is handed over as read while the count has not moved since.
// A call that reaches the host counts, whatever it asks.
#pragma once

#include <atomic>
#include <cstdint>

namespace dos::host::outside_contact {

inline std::atomic<std::uint64_t> exchanges{0};

// One exchange more, once it is over. Only the program's thread makes
// exchanges (the layer's own threads never do): a load and a store, without
// the locked increment that a probe for a free name would pay each time.
inline void note() {
  exchanges.store(exchanges.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
// Exchanges so far.
inline std::uint64_t count() {
  return exchanges.load(std::memory_order_relaxed);
}

// Counts what a scope asks of the host as an exchange: as the scope begins,
// so that a look it takes itself comes after anything that changed before
// it (the host calls it makes first see those changes), and as it ends.
class exchange {
 public:
  exchange() { note(); }
  ~exchange() { note(); }
  exchange(const exchange&) = delete;
  exchange& operator=(const exchange&) = delete;
};

}  // namespace dos::host::outside_contact
