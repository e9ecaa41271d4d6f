#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <span>
#include <string>

#include "platform/record_store/status.h"

// Reads a stretch of a file front to back in blocks through two buffers: while the caller
// works on one block, the next one is read on a second thread, so the wait for the disk
// and the work on the bytes overlap. The reading half of what BlockWriter does for
// writing.
namespace kd {

class BlockReader {
 public:
  // Reads `length` bytes of `fd` from `offset` on, in blocks of `block_size` bytes (the
  // last one shorter); the first is under way when the constructor returns. `fd` stays the
  // caller's and must outlive the reader. Failures name `operation` and `display`.
  BlockReader(int fd, std::uint64_t offset, std::uint64_t length, std::size_t block_size,
              std::string operation, std::string display);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  // Waits for a read still in flight.
  ~BlockReader();

  // The next block, empty once the stretch is read. The caller may change its bytes; they
  // stay valid until the next call. A short file is a kRead failure.
  Status next(std::span<char>& block);

 private:
  // Starts the read of the next block into the buffer not handed out.
  void read_ahead();

  int fd_;
  std::uint64_t next_offset_;
  std::uint64_t end_;
  std::size_t block_size_;
  std::string operation_;
  std::string display_;
  std::string buffers_[2];
  int filling_ = 0;  // the buffer the read in flight fills
  std::future<Status> in_flight_;
};

}  // namespace kd
