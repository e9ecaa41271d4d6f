#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/record_store/status.h"

// The store's reads and the descriptors it holds. Reads change nothing on disk and go
// straight to a descriptor; every call that makes, changes or removes a file goes through
// the FileSystem seam (file_system.h) instead.
namespace kd {

// An owned file descriptor, closed on destruction.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void reset();
  // Closes the descriptor now: 0, or the error number close reported (a write the system
  // had held back may fail only here).
  int close();

 private:
  int fd_ = -1;
};

// Reads exactly `size` bytes at `offset`; fewer bytes (end of file) is a kRead failure
// unless `got` is given, which then receives the count read.
Status read_at(int fd, void* data, std::size_t size, std::uint64_t offset,
               std::string_view operation, std::string_view file, std::size_t* got = nullptr);
Status file_size(int fd, std::uint64_t& size, std::string_view operation, std::string_view file);
// Sets the disk to work on bytes just written while more are being made, so that the sync
// at the end finds little left to wait for. Only a hint: a refusal changes nothing, and it
// changes no byte of the file.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace kd
