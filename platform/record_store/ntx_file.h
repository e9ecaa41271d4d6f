#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/record_store/file_io.h"
#include "platform/record_store/file_system.h"

// An open index file, read through a read-only shared mapping and changed through the
// FileSystem seam (a positioned write, which the mapping sees at once). A new index file
// is written whole through AtomicFile instead (ntx_build.cc). Calls return 0 or the
// operating system's error number.
namespace kd::ntx {

// The process holds no copy of the file: mapped pages are the system's file cache, shared
// and given back under memory pressure. The mapping reaches past the end of the file so
// that it rarely moves as the file grows; only bytes below size() may be touched. A write
// can move the mapping: pointers from data() do not survive one.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Opens for reading and writing, or for reading only when writing is refused;
  // writable() then says no and write() fails with write_errno(). `files` must outlive
  // the open file.
  int open(FileSystem& files, const std::filesystem::path& path);
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(map_); }
  std::uint64_t size() const { return size_; }
  bool writable() const { return write_errno_ == 0; }
  int write_errno() const { return write_errno_; }
  int write(std::uint64_t offset, const void* bytes, std::size_t n);
  int sync();

 private:
  void close();
  int map(std::uint64_t min_length);

  FileSystem* files_ = nullptr;
  FileHandle fd_;
  int write_errno_ = 0;
  void* map_ = nullptr;
  std::size_t map_length_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace kd::ntx
