#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/record_store/block_writer.h"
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

  // Creates the file beside the target (named after it with ".kdnew" added), empty. With
  // `past_cache`, for a large file that is not read back at once, whole blocks go
  // straight to the disk where the file system allows it (see BlockWriter).
  Status begin(bool past_cache = false);
  // Appends bytes, buffered; the buffer goes out in large writes, on a second thread.
  Status append(std::string_view bytes);
  // Writes bytes at an offset already written (a header once the count is known).
  Status write_at_offset(std::uint64_t offset, std::string_view bytes);
  Status commit();

  std::uint64_t size() const { return writer_ ? writer_->size() : 0; }

 private:
  void step() const;
  Status failed(int err) const;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::string display_;
  std::string operation_;
  const WriteHook* hook_;
  FileHandle fd_;
  std::unique_ptr<BlockWriter> writer_;
  bool committed_ = false;
};

}  // namespace kd
