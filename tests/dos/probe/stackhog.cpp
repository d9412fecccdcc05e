// A program the stack check must refuse (tests/dos): a 3000-byte frame
// under a 2048-byte stack, and a recursion without a bound.
#include "platform/dos.h"

namespace {

[[gnu::noinline]] int deep(int n) {
  volatile char block[3000];
  block[n % 3000] = static_cast<char>(n);
  const int below = n > 0 ? deep(n - 1) : 0;
  return below + block[n % 3000];
}

}  // namespace

void dos::program_main() {
  dos::write_number(deep(dos::param_count()));
}
