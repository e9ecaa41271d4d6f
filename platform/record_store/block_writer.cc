/*
 * Writes a new file through two 1 MiB buffers aligned to 4096 bytes. append fills the current
 * buffer. When the buffer is full and more bytes come, send waits for the previous write, hands
 * the buffer to an async write and switches to the other one, so at most one write is in flight.
 * finish sends the aligned part under O_DIRECT, waits, turns O_DIRECT off and writes the remaining
 * tail the ordinary way.
 */
#include "platform/record_store/block_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/record_store/file_io.h"

namespace kd {

BlockWriter::BlockWriter(FileSystem& files, int fd, bool past_cache) : files_(files), fd_(fd) {
  // The buffers are aligned to 4096 bytes so that their blocks can be used in O_DIRECT writes.
  for (Buffer& b : buffers_) b.reset(new (std::align_val_t{kAlign}) std::uint8_t[kBufferSize]);
  if (past_cache) {
    const int flags = ::fcntl(fd_, F_GETFL);
    // Set only when both fcntl calls succeed; otherwise every write is an ordinary one.
    direct_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
  }
}

BlockWriter::~BlockWriter() { wait(); }

void BlockWriter::stop_direct() {
  if (!direct_) return;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
  direct_ = false;
}

int BlockWriter::wait() {
  if (!in_flight_.valid()) return 0;
  int err = in_flight_.get();
  if (err == EINVAL && direct_) {
    // The file system turned the direct write down after all: an ordinary one instead.
    stop_direct();
    // send has already switched current_, so the block in flight is in the other buffer, at the
    // offset and size it recorded.
    err = files_.write(fd_, buffers_[1 - current_].get(), flight_size_, flight_offset_);
    if (err == 0) start_writeback(fd_, flight_offset_, flight_size_);
  }
  return err;
}

int BlockWriter::send(std::size_t n) {
  // The other buffer is free once the write before has ended.
  if (const int err = wait(); err != 0) return err;
  std::uint8_t* const block = buffers_[current_].get();
  const std::size_t rest = used_ - n;
  // For example, finish with 10000 bytes used sends 8192 and copies the 1808 left over to the
  // front of the other buffer, which then becomes current.
  if (rest > 0) std::memcpy(buffers_[1 - current_].get(), block + n, rest);
  flight_offset_ = written_;
  flight_size_ = n;
  in_flight_ = std::async(std::launch::async,
                          [this, fd = fd_, block, n, offset = written_, direct = direct_] {
                            const int err = files_.write(fd, block, n, offset);
                            if (err == 0 && !direct) start_writeback(fd, offset, n);
                            return err;
                          });
  written_ += n;
  current_ = 1 - current_;
  used_ = rest;
  return 0;
}

int BlockWriter::append(const void* bytes, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  while (n > 0) {
    // A full buffer is sent only when more bytes arrive, so it stays available to overwrite until
    // then.
    if (used_ == kBufferSize) {
      if (const int err = send(kBufferSize); err != 0) return err;
    }
    const std::size_t take = std::min(n, kBufferSize - used_);
    std::memcpy(buffers_[current_].get() + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
  }
  return 0;
}

int BlockWriter::finish() {
  if (direct_) {
    // Only whole 4096-byte multiples go out directly; the tail is written after stop_direct.
    const std::size_t aligned = used_ / kAlign * kAlign;
    if (aligned > 0) {
      if (const int err = send(aligned); err != 0) return err;
    }
  }
  if (const int err = wait(); err != 0) return err;
  stop_direct();
  if (used_ == 0) return 0;
  const int err = files_.write(fd_, buffers_[current_].get(), used_, written_);
  if (err != 0) return err;
  start_writeback(fd_, written_, used_);
  written_ += used_;
  used_ = 0;
  return 0;
}

int BlockWriter::overwrite(std::uint64_t offset, const void* bytes, std::size_t n) {
  // Buffered when the whole range lies in the current buffer: with written_ 1048576 and used_ 100,
  // an 8-byte write at offset 1048580 ends at 12 ≤ 100. Otherwise finish empties the buffer before
  // the file write, so later appends continue at written_.
  if (offset >= written_ && offset - written_ + n <= used_) {
    std::memcpy(buffers_[current_].get() + (offset - written_), bytes, n);
    return 0;
  }
  if (const int err = finish(); err != 0) return err;
  return files_.write(fd_, bytes, n, offset);
}

}  // namespace kd
