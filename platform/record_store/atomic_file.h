#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/record_store/block_writer.h"
#include "platform/record_store/file_io.h"
#include "platform/record_store/file_system.h"
#include "platform/record_store/status.h"

// The store's one way to replace a file whole (a table's pack, zap and creation, every
// index build, a text export): the new contents go to a temporary file beside the target
// (made as file_system.h says: exclusively, never through a link, under a random name),
// are synced, and are renamed over the target, and then the folder is synced. A crash at
// any step leaves the old file or the new one, never a mix. Until commit() the target is
// untouched; a writer dropped without a commit removes its temporary.
//
// Failures name `operation` and `display`: kCreate when the temporary cannot be made,
// kWrite (kDiskFull for a full disk) for every later step.
namespace kd {

class AtomicFile {
 public:
  // `files` must outlive the writer.
  AtomicFile(FileSystem& files, std::filesystem::path target, std::string display,
             std::string operation);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Creates the temporary, empty. With `past_cache`, for a large file that is not read
  // back at once, whole blocks go straight to the disk where the file system allows it
  // (see BlockWriter).
  Status begin(bool past_cache = false);
  // Appends bytes, buffered; the buffer goes out in large writes, on a second thread.
  Status append(std::string_view bytes);
  // Writes bytes at an offset already written (a header once the count is known).
  Status write_at_offset(std::uint64_t offset, std::string_view bytes);
  // Writes what is buffered, syncs, renames over the target and syncs the folder.
  Status commit();

  std::uint64_t size() const { return writer_ ? writer_->size() : 0; }

 private:
  Status failed(int err) const;
  void discard();

  FileSystem& files_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::string display_;
  std::string operation_;
  FileHandle fd_;
  std::unique_ptr<BlockWriter> writer_;
  bool pending_ = false;  // a temporary exists that the writer must remove unless committed
};

}  // namespace kd
