// Blocks for the first bytes of the files read ahead, used again: a walk
// takes one a file and gives it back once the program has closed the file.
// The allocator's way with blocks of a few kilobytes (too big for its quick
// lists) costs a walk about as much as the copy of the bytes; a block kept
// here costs nothing to take again. The program's thread only.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace dos::host {

class block_pool {
 public:
  // Blocks come in sizes of whole steps, up to largest.
  static constexpr std::size_t step = 4096;
  static constexpr std::size_t largest = 64 * 1024;
  // Bytes kept at most; a block given back beyond them is freed.
  static constexpr std::size_t most_kept = 4 * 1024 * 1024;

  // A block of at least size bytes (1 to largest), or null when memory is short.
  std::unique_ptr<char[]> take(std::size_t size);
  // Gives back a block taken for size bytes (null: nothing).
  void give(std::unique_ptr<char[]> block, std::size_t size);

 private:
  static std::size_t kind(std::size_t size) { return (size + step - 1) / step - 1; }
  std::array<std::vector<std::unique_ptr<char[]>>, largest / step> kept_;
  std::size_t kept_bytes_ = 0;
};

}  // namespace dos::host
