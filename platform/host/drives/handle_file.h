// One open DOS file handle over a host descriptor. Writes gather in a
// write-behind block, as under a DOS disk cache, so that a program's writes
// of a few tens of kilobytes cost few host calls; reads go to the host as
// they come. The position is kept here; the descriptor's own offset is
// never used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dos::host {

class block_pool;

class handle_file {
 public:
  // Written as one host call when full.
  static constexpr std::size_t write_behind_size = 512 * 1024;
  // When memory is too short for a full block, a smaller one down to this;
  // without even that, writes go to the host as they come.
  static constexpr std::size_t smallest_write_behind = 8 * 1024;

  // Takes over fd (-1: none, the whole file is to come as its first bytes);
  // size is the file's length on the host now. size_is_real:
  // the host's length is the file's (a plain file of a disk file system),
  // so a read that reaches it is at the end; else (a /proc file that says
  // 0) the file is read until a read gives nothing.
  handle_file(int fd, bool writable, std::uint64_t size, bool size_is_real = true);
  ~handle_file();  // pending bytes are written, the descriptor closed
  handle_file(const handle_file&) = delete;
  handle_file& operator=(const handle_file&) = delete;

  // Each of these gives 0 or the DOS error code. A failure of writing
  // pending bytes is given by the call that wrote them, or, when they were
  // written on another occasion, by the next write, cut or close.

  // Up to count bytes from the position; done = 0 at the end of the file.
  // With before_wait, bytes the host holds in memory are taken without
  // waiting, and before_wait is called once before a read that would wait
  // for the disk.
  int read(void* buffer, std::size_t count, std::size_t& done, void (*before_wait)() = nullptr);
  // All of it at the position, or a failure.
  int write(const void* buffer, std::size_t count);
  // The file ends at the position (longer or shorter than before).
  int cut();
  // Moves the position by offset; never before the start.
  int seek(std::int64_t offset);
  // Pending bytes to the host; a failure is kept for the next write, cut or close.
  void flush_now();
  // Pending bytes to the host, then the descriptor is closed.
  int close();
  // The file's first size bytes, read already (ahead of the program):
  // reads of them are answered from memory. Their block goes back to
  // blocks (when given; taken there for taken_for bytes) at the close.
  void take_first_bytes(std::unique_ptr<char[]> bytes, std::size_t size, block_pool* blocks = nullptr,
                        std::size_t taken_for = 0);

 private:
  // Pending bytes to the host now.
  int flush();
  // count bytes at offset; written: how many of them reached the host.
  int write_at(const char* bytes, std::size_t count, std::int64_t offset, std::size_t& written);
  int take_kept_failure();
  // Up to count bytes from the position out of the first bytes, as read_at.
  long from_first_bytes(char* bytes, std::size_t count) const;

  // count bytes at offset into bytes, as pread; with *before_wait, without
  // waiting first (before_wait is called and cleared when it must wait).
  long read_at(char* bytes, std::size_t count, std::int64_t offset, void (*&before_wait)());

  int fd_;
  bool writable_;
  bool reads_wait_ = false;  // the host cannot read this file without waiting
  bool size_is_real_;
  // Where a read just found the end of the file: the read right after it,
  // from there, is answered at once.
  std::int64_t end_found_ = -1;
  std::int64_t position_ = 0;
  std::int64_t host_size_;  // the file's length on the host, as this handle left it

  std::unique_ptr<char[]> behind_;               // write-behind: bytes for behind_start_ onwards
  std::size_t behind_size_ = write_behind_size;  // its size
  std::int64_t behind_start_ = 0;
  std::size_t pending_ = 0;

  int kept_failure_ = 0;

  std::unique_ptr<char[]> first_bytes_;  // the file's first first_size_ bytes
  std::int64_t first_size_ = 0;
  block_pool* first_blocks_ = nullptr;  // where their block goes back
  std::size_t first_taken_for_ = 0;
};

}  // namespace dos::host
