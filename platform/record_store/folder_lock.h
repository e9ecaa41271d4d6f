#pragma once

#include <filesystem>
#include <string_view>

#include "platform/record_store/file_io.h"
#include "platform/record_store/status.h"

// One program per folder: an exclusive, non-blocking lock on the folder itself, held from
// the first table a store opens until the store ends. Locking the folder rather than the
// files keeps the lock across a pack's rename and the close and reopen of a rebuild.
namespace kd {

class FolderLock {
 public:
  // Takes the lock unless it is already held by this object. Another holder (another
  // process, or another store in this one) gives a kInUse failure naming `file`.
  Status acquire(const std::filesystem::path& folder, std::string_view operation,
                 std::string_view file);
  bool held() const { return dir_.is_open(); }

 private:
  FileHandle dir_;
};

}  // namespace kd
