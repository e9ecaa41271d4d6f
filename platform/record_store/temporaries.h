#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/record_store/file_system.h"

// The store's temporaries left in a folder (file_system.h gives their names): a writer
// holds a lock on its temporary while it lives, so one whose lock can be taken belongs to
// a writer that is gone (killed, or the power cut) and will never be renamed into place.
// Only plain files of the store's pattern are looked at; a link or a file of any other
// name is never touched.
namespace kd {

struct StoreTemporary {
  std::string name;  // in the folder
  std::uint64_t size = 0;
  bool live = false;  // a running writer holds it
};

// The store's temporaries in `folder`, by name.
std::vector<StoreTemporary> find_store_temporaries(const std::filesystem::path& folder);

// Removes, through `files`, every temporary of `folder` whose writer is gone. Returns how
// many went; one that cannot be removed stays for the next time.
int remove_stale_temporaries(FileSystem& files, const std::filesystem::path& folder);

}  // namespace kd
