#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/record_store/file_io.h"
#include "platform/record_store/status.h"

// A file replaced whole: the new contents go to a file beside the target, are synced, and
// are renamed over the target, and the folder is synced. A crash at any step leaves the
// old file or the new one, never a mix. Until commit() the target is untouched; an
// uncommitted writer removes its file beside.
namespace kd {

class AtomicFile {
 public:
  AtomicFile(std::filesystem::path target, std::string display, std::string operation,
             const WriteHook* hook);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Creates the file beside the target (named after it with ".kdnew" added), empty.
  Status begin();
  // Appends bytes, buffered; the buffer goes out in large writes.
  Status append(std::string_view bytes);
  // Writes bytes at an offset already written (a header once the count is known).
  Status write_at_offset(std::uint64_t offset, std::string_view bytes);
  Status commit();
  // After begin(), for a large file that is not read back at once: whole blocks then go
  // straight to the disk, past the system's file cache, where the file system allows it.
  void write_past_cache();

  std::uint64_t size() const { return written_ + used_; }

 private:
  static constexpr std::size_t kAlign = 4096;
  struct AlignedDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kAlign}); }
  };

  Status flush_buffer(bool all);
  Status write_out(std::size_t n);
  void stop_direct();
  void step() const;
  void start_writeback(std::uint64_t offset, std::uint64_t length) const;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::string display_;
  std::string operation_;
  const WriteHook* hook_;
  FileHandle fd_;
  std::unique_ptr<char[], AlignedDelete> buffer_;
  std::size_t used_ = 0;
  bool direct_ = false;
  std::uint64_t written_ = 0;
  bool committed_ = false;
};

}  // namespace kd
