#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "platform/record_store/file_system.h"
#include "platform/record_store/status.h"

// Inside the store: an index build in its two halves, so that the slow one, the sort, of
// one index can run on another thread while the file of another is written. NtxIndex::build
// is the two in a row.
namespace kd::ntx {

// A build's entries sorted into index order, touching no file. It refers to the keys and
// record numbers it was sorted from, which must outlive it.
class BuildOrder {
 public:
  BuildOrder();
  ~BuildOrder();
  BuildOrder(BuildOrder&&) noexcept;
  BuildOrder& operator=(BuildOrder&&) noexcept;

  struct Data;  // defined where builds are written
  std::unique_ptr<Data> data;
};

// Sorts entry i (the key_size bytes at keys[i * key_size], record number recnos[i]) by key
// bytes, then record number; with `both_cores` a large run is sorted in two halves at
// once. Keys that do not fit give an order that write_index() refuses along with them.
BuildOrder sort_for_build(std::string_view keys, int key_size,
                          std::span<const std::uint32_t> recnos, bool both_cores);

// Writes the index file of these entries, sorted by sort_for_build() from the same keys
// and record numbers, bottom-up, replacing `path` whole through `files`.
[[nodiscard]] Status write_index(FileSystem& files, const std::filesystem::path& path,
                                 std::string_view expression, int key_size, int decimals,
                                 std::string_view keys, std::span<const std::uint32_t> recnos,
                                 const BuildOrder& order);

}  // namespace kd::ntx
