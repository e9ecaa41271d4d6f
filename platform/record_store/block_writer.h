#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <new>

#include "platform/record_store/file_system.h"

// Writes a new file front to back through two buffers: while one buffer's block is being
// written on a second thread, the next one fills, so the work of making the bytes and
// the wait for the disk overlap.
//
// Asked to (`past_cache`), whole aligned blocks go straight to the disk (O_DIRECT), past
// the system's file cache, where the file system allows it: for files that are not read
// back at once, so that copying every byte into the cache on the way would only cost
// time. The odd end of the file, and a file system that refuses such writes, get
// ordinary writes. Every write goes through the FileSystem seam. Calls return 0 or an
// error number; a failed block write comes back from the next call.
namespace kd {

class BlockWriter {
 public:
  // `fd` is the new file's, open for writing and empty; it and `files` stay the caller's
  // and must outlive the writer.
  BlockWriter(FileSystem& files, int fd, bool past_cache);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  // Waits for a write still in flight.
  ~BlockWriter();

  int append(const void* bytes, std::size_t n);
  // Overwrites bytes already appended: in the buffer while they are still there, in the
  // file otherwise.
  int overwrite(std::uint64_t offset, const void* bytes, std::size_t n);
  // Writes out all that is buffered and waits: the file then holds every byte appended.
  int finish();
  std::uint64_t size() const { return written_ + used_; }

 private:
  static constexpr std::size_t kAlign = 4096;
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  struct AlignedDelete {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kAlign}); }
  };
  using Buffer = std::unique_ptr<std::uint8_t[], AlignedDelete>;

  // Hands the first `n` bytes of the current buffer to the second thread; the rest moves
  // to the front of the other buffer.
  int send(std::size_t n);
  // Waits for the write in flight, if any; its result.
  int wait();
  void stop_direct();

  FileSystem& files_;
  int fd_;
  bool direct_ = false;
  Buffer buffers_[2];
  int current_ = 0;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;  // bytes handed to the file, in flight included
  std::future<int> in_flight_;
  // The block in flight, to be written again the ordinary way if O_DIRECT is refused.
  std::uint64_t flight_offset_ = 0;
  std::size_t flight_size_ = 0;
};

}  // namespace kd
