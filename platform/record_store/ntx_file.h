#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/record_store/block_writer.h"

// The two ways an index file is written. Calls return 0 or the operating system's error
// number.
namespace kd::ntx {

// An existing file read through a read-only shared mapping and changed with pwrite, which
// the mapping sees at once. The process holds no copy of the file: mapped pages are the
// system's file cache, shared and given back under memory pressure. The mapping reaches past the
// end of the file so that it rarely moves as the file grows; only bytes below size() may be
// touched. A write can move the mapping: pointers from data() do not survive one.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Opens for reading and writing, or for reading only when writing is refused;
  // writable() then says no and write() fails with write_errno().
  int open(const std::filesystem::path& path);
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(map_); }
  std::uint64_t size() const { return size_; }
  bool writable() const { return write_errno_ == 0; }
  int write_errno() const { return write_errno_; }
  int write(std::uint64_t offset, const void* bytes, std::size_t n);
  int sync();

 private:
  void close();
  int map(std::uint64_t min_length);

  int fd_ = -1;
  int write_errno_ = 0;
  void* map_ = nullptr;
  std::size_t map_length_ = 0;
  std::uint64_t size_ = 0;
};

// A new file written beside `target` under a temporary name, mostly sequentially, then
// flushed and renamed over the target: a crash leaves the old file or the new one.
// Dropped without commit(), the temporary file is removed.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  int create(const std::filesystem::path& target);
  // Appends at the end of what was written.
  int append(const void* bytes, std::size_t n);
  // Writes over bytes already appended.
  int overwrite(std::uint64_t offset, const void* bytes, std::size_t n);
  // Flushes, syncs, renames over the target and syncs the folder.
  int commit();

 private:
  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::unique_ptr<BlockWriter> writer_;
};

}  // namespace kd::ntx
