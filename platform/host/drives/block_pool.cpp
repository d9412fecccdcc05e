/*
 * Recycles char blocks by size class: give keeps returned blocks up to a byte limit, and take
 * reuses them before allocating.
 */
#include "platform/host/drives/block_pool.h"

#include <new>
#include <utility>

namespace dos::host {

std::unique_ptr<char[]> block_pool::take(std::size_t size) {
  if (size == 0 || size > largest) return nullptr;
  std::vector<std::unique_ptr<char[]>>& kept = kept_[kind(size)];
  if (!kept.empty()) {
    std::unique_ptr<char[]> block = std::move(kept.back());
    kept.pop_back();
    kept_bytes_ -= (kind(size) + 1) * step;
    return block;
  }
  // Allocates the full class size, not just size, so the block can later serve any request of its
  // kind.
  return std::unique_ptr<char[]>(new (std::nothrow) char[(kind(size) + 1) * step]);
}

void block_pool::give(std::unique_ptr<char[]> block, std::size_t size) {
  if (!block || size == 0 || size > largest) return;
  const std::size_t bytes = (kind(size) + 1) * step;
  if (kept_bytes_ + bytes > most_kept) return;
  try {
    kept_[kind(size)].push_back(std::move(block));
    // Counted only after push_back, which may throw, so kept_bytes_ never includes a block that
    // was not kept.
    kept_bytes_ += bytes;
  } catch (const std::bad_alloc&) {
    // No room to keep it: freed as it goes.
  }
}

}  // namespace dos::host
