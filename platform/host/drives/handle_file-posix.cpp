#include "platform/host/drives/handle_file.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "platform/dos.h"
#include "platform/host/drives/block_pool.h"
#include "platform/host/errors.h"
#include "platform/host/outside_contact.h"
#include "platform/host/signals.h"

namespace dos::host {

namespace {

// The full block of the last closed file, for the next one: a program that
// makes file after file reuses one block instead of asking the allocator
// each time.
std::unique_ptr<char[]> spare_block;

// The last read that could not first be tried without waiting took a
// disk's time (more than 0.1 ms).
bool untold_reads_wait = false;

// A write-behind block and its size: the full one, else, when memory is
// short, a smaller one; null when not even the smallest can be had.
std::unique_ptr<char[]> take_block(std::size_t& size) {
  size = handle_file::write_behind_size;
  if (spare_block) return std::move(spare_block);
  for (std::size_t tried = size; tried >= handle_file::smallest_write_behind; tried /= 8) {
    if (char* block = new (std::nothrow) char[tried]) {
      size = tried;
      return std::unique_ptr<char[]>(block);
    }
  }
  return nullptr;
}

}  // namespace

handle_file::handle_file(int fd, bool writable, std::uint64_t size, bool size_is_real)
    : fd_(fd),
      writable_(writable),
      size_is_real_(size_is_real),
      host_size_(static_cast<std::int64_t>(size)) {}

handle_file::~handle_file() {
  if (fd_ >= 0) (void)close();
}

int handle_file::take_kept_failure() {
  const int code = kept_failure_;
  kept_failure_ = 0;
  return code;
}

long handle_file::read_at(char* bytes, std::size_t count, std::int64_t offset, void (*&before_wait)()) {
  if (fd_ < 0) return 0;  // the whole file was in its first bytes
  const outside_contact::exchange contact;
  if (before_wait != nullptr && !reads_wait_) {
    iovec into{bytes, count};
    const ssize_t n = ::preadv2(fd_, &into, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    // Nothing at all before the length the file had: the end is to be
    // confirmed by a read that may wait.
    if (n > 0 || (n == 0 && size_is_real_ && offset >= host_size_)) return n;
    if (n < 0 && errno != EAGAIN) reads_wait_ = errno != EINTR;  // no such read here: wait each time
  }
  // Where the host has no read that tells (overlayfs, for one), what is
  // shown goes out first only while such reads have lately taken a disk's
  // time: else a walk of files the host holds in memory would write its
  // output a line at a time.
  if (before_wait != nullptr && (!reads_wait_ || untold_reads_wait)) {
    before_wait();
    before_wait = nullptr;
  }
  if (!reads_wait_) return ::pread(fd_, bytes, count, static_cast<off_t>(offset));
  const auto began = std::chrono::steady_clock::now();
  const ssize_t n = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
  untold_reads_wait = std::chrono::steady_clock::now() - began > std::chrono::microseconds(100);
  return n;
}

int handle_file::read(void* buffer, std::size_t count, std::size_t& done, void (*before_wait)()) {
  done = 0;
  flush_now();  // a read sees what was written before it
  const bool after_end = end_found_ == position_;
  end_found_ = -1;
  if (after_end) return 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    check_break();
    const ssize_t n = position_ < first_size_ ? from_first_bytes(bytes + done, count - done)
                                              : read_at(bytes + done, count - done, position_, before_wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      return dos_code_from_errno(errno);
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<std::size_t>(n);
    position_ += n;
    // A file only read that was short of the wanted bytes and has reached
    // the length it had when opened is at its end: no read to find it out.
    if (!writable_ && size_is_real_ && done < count && position_ >= host_size_) {
      end_found_ = position_;
      break;
    }
  }
  return 0;
}

long handle_file::from_first_bytes(char* bytes, std::size_t count) const {
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(count), first_size_ - position_));
  std::memcpy(bytes, first_bytes_.get() + position_, n);
  return static_cast<long>(n);
}

void handle_file::take_first_bytes(std::unique_ptr<char[]> bytes, std::size_t size, block_pool* blocks,
                                   std::size_t taken_for) {
  first_bytes_ = std::move(bytes);
  first_size_ = first_bytes_ ? static_cast<std::int64_t>(size) : 0;
  first_blocks_ = blocks;
  first_taken_for_ = taken_for;
}

int handle_file::write(const void* buffer, std::size_t count) {
  if (int code = take_kept_failure()) return code;
  if (!writable_) return error_access_denied;
  const std::int64_t behind_end = behind_start_ + static_cast<std::int64_t>(pending_);
  if (pending_ > 0 && (position_ < behind_start_ || position_ > behind_end)) {
    if (int code = flush()) return code;
  }
  if (pending_ == 0) behind_start_ = position_;
  const auto* bytes = static_cast<const char*>(buffer);
  while (count > 0) {
    auto at = static_cast<std::size_t>(position_ - behind_start_);
    if (at == behind_size_) {
      if (int code = flush()) return code;
      behind_start_ = position_;
      at = 0;
    }
    if (pending_ == 0 && !behind_ && count < write_behind_size) behind_ = take_block(behind_size_);
    if (pending_ == 0 && (count >= behind_size_ || !behind_)) {
      // A large write goes to the host as it is; so does every write while no block can be had.
      std::size_t written = 0;
      const int code = write_at(bytes, count, position_, written);
      position_ += static_cast<std::int64_t>(written);
      host_size_ = std::max(host_size_, position_);
      return code;
    }
    const std::size_t take = std::min(count, behind_size_ - at);
    std::memcpy(behind_.get() + at, bytes, take);
    pending_ = std::max(pending_, at + take);
    position_ += static_cast<std::int64_t>(take);
    bytes += take;
    count -= take;
  }
  return 0;
}

int handle_file::cut() {
  if (int code = take_kept_failure()) return code;
  if (!writable_) return error_access_denied;
  const std::int64_t behind_end = behind_start_ + static_cast<std::int64_t>(pending_);
  if (pending_ > 0) {
    if (position_ >= behind_start_ && position_ <= behind_end) {
      pending_ = static_cast<std::size_t>(position_ - behind_start_);  // dropped before it is written
    } else if (int code = flush()) {
      return code;
    }
  }
  // Pending bytes, if any, now end at the position and bring the file there.
  const bool grows_by_pending = pending_ > 0 && host_size_ < position_;
  if (host_size_ != position_ && !grows_by_pending) {
    const outside_contact::exchange contact;
    if (::ftruncate(fd_, static_cast<off_t>(position_)) != 0) return dos_code_from_errno(errno);
    host_size_ = position_;
  }
  return 0;
}

int handle_file::seek(std::int64_t offset) {
  if (position_ + offset < 0) return dos_code_from_errno(EINVAL);
  position_ += offset;
  return 0;
}

int handle_file::write_at(const char* bytes, std::size_t count, std::int64_t offset, std::size_t& written) {
  written = 0;
  if (count == 0) return 0;
  const outside_contact::exchange contact;
  while (written < count) {
    const ssize_t n = ::pwrite(fd_, bytes + written, count - written,
                               static_cast<off_t>(offset + static_cast<std::int64_t>(written)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return dos_code_from_errno(n == 0 ? ENOSPC : errno);
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

int handle_file::flush() {
  std::size_t written = 0;
  const int code = write_at(behind_.get(), pending_, behind_start_, written);
  host_size_ = std::max(host_size_, behind_start_ + static_cast<std::int64_t>(written));
  // After a failure the bytes that did not fit are given up: the file keeps
  // what reached the host, and the failure is reported.
  pending_ = 0;
  return code;
}

void handle_file::flush_now() {
  if (int code = flush()) kept_failure_ = code;
}

int handle_file::close() {
  int code = take_kept_failure();
  if (int flushed = flush(); code == 0) code = flushed;
  // The descriptor is gone whatever close says; a late write error still counts.
  if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR && code == 0) code = dos_code_from_errno(errno);
  // The close of a file written is seen outside (its watchers are told).
  if (fd_ >= 0 && writable_) outside_contact::note();
  fd_ = -1;
  if (first_blocks_ != nullptr) first_blocks_->give(std::move(first_bytes_), first_taken_for_);
  first_bytes_.reset();
  first_size_ = 0;
  // A smaller block, taken when memory was short, is given back.
  if (behind_ && behind_size_ == write_behind_size) spare_block = std::move(behind_);
  behind_.reset();
  return code;
}

}  // namespace dos::host
