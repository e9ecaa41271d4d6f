#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/record_store/status.h"

// Thin, failure-reporting wrappers around the file calls of the store. Every failure comes
// back as a Status naming the operation and the file as the program gave it.
namespace kd {

// Called before every write, sync and rename of the work that must never leave a torn file
// (pack, zap, create, index build). Empty in the program; tests install one that stops the
// process at a chosen step to show that the old or the new file survives.
using WriteHook = std::function<void()>;

// A failure of the operating system: ENOSPC and EDQUOT become kDiskFull, everything else
// `fallback`.
Status sys_failure(FailKind fallback, std::string_view operation, std::string_view file, int err);
Status failure(FailKind kind, std::string_view operation, std::string_view file,
               std::string_view detail = {});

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

 private:
  int fd_ = -1;
};

// Reads exactly `size` bytes at `offset`; fewer bytes (end of file) is a kRead failure
// unless `got` is given, which then receives the count read.
Status read_at(int fd, void* data, std::size_t size, std::uint64_t offset,
               std::string_view operation, std::string_view file, std::size_t* got = nullptr);
// Writes all of `size` bytes at `offset`, going on after short writes and EINTR.
Status write_at(int fd, const void* data, std::size_t size, std::uint64_t offset,
                std::string_view operation, std::string_view file);
// Writes all of `size` bytes at `offset`, going on after short writes and EINTR; 0 or the
// error number. Safe to call from any thread.
int pwrite_all(int fd, const void* data, std::size_t size, std::uint64_t offset);
// Sets the disk to work on bytes just written while more are being made, so that the sync
// at the end finds little left to wait for. Only a hint: a refusal changes nothing.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);
Status sync_fd(int fd, std::string_view operation, std::string_view file);
Status file_size(int fd, std::uint64_t& size, std::string_view operation, std::string_view file);
// Syncs the folder so that a rename in it is on disk.
Status sync_folder(const std::filesystem::path& folder, std::string_view operation,
                   std::string_view file);

}  // namespace kd
