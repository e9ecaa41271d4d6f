#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/record_store/file_system.h"
#include "platform/record_store/ntx_file.h"
#include "platform/record_store/ntx_index.h"
#include "platform/record_store/ntx_node.h"
#include "platform/record_store/ntx_page.h"

// The state of one open index, shared by the files that implement NtxIndex: reading and
// walking (ntx_index.cc), changes (ntx_update.cc) and the structural check (ntx_check.cc).
// Pages are read in place from the mapping; every page is checked as it is read.
namespace kd {

struct NtxIndex::Impl {
  std::shared_ptr<FileSystem> files;  // every change and every new file goes through it
  std::filesystem::path path;
  std::string display_name;
  ntx::MappedFile file;
  ntx::Layout layout;
  std::uint16_t signature = ntx::kSignature;
  std::uint16_t version = 0;
  std::uint32_t root = 0;
  std::uint32_t free_head = 0;
  int decimals = 0;
  std::string expression;
  int height = 0;  // levels: the leaves stand at depth height - 1

  // Opens `path` and takes in its header; the height comes from the leftmost path.
  Status load(const std::filesystem::path& file_path, const char* operation);

  // Offsets below this are inside the file: its whole pages.
  std::uint64_t pages_end() const { return file.size() / ntx::kPageSize * ntx::kPageSize; }
  // Why `off` cannot be a tree page, or nullptr.
  const char* bad_page_offset(std::uint32_t off) const;

  Status corrupt(const char* operation, std::string detail) const;
  Status failure(FailKind kind, const char* operation, int err, std::string detail = {}) const;
  // kWrite, or kDiskFull when the disk is full.
  Status write_failure(const char* operation, int err) const;
  // A change to a file that was opened for reading only (no permission, a read-only file
  // system, a name that is a symbolic link): kOpen, with the refusal's error number.
  Status refused_write(const char* operation) const;

  // The page at `off`, checked as a page at `depth` (a leaf at height - 1).
  Status fetch(std::uint32_t off, int depth, const char* operation, ntx::PageRef& out) const;
  // A page the cursor's path already holds: going down to it again is a loop.
  Status refuse_loop(const NtxCursor& cur, std::uint32_t child, const char* operation) const;

  // Walk helpers. The path's last step stands at depth path.size() - 1.
  // Goes down from `page` (the child of the last step) along left offsets 0 to a leaf,
  // then on to the first entry from there.
  Status down_left(NtxCursor& cur, std::uint32_t page, const char* operation) const;
  // Goes down from `page` along the rightmost pointers, then back to the last entry.
  Status down_right(NtxCursor& cur, std::uint32_t page, const char* operation) const;
  // The last step may stand at or past its page's entry count: climbs to the first
  // ancestor with an entry after the child it went down (invalid when none).
  Status settle_forward(NtxCursor& cur, const char* operation) const;
  // The last step may stand at entry -1: climbs to the first ancestor with an entry before
  // the child it went down (invalid when none).
  Status settle_backward(NtxCursor& cur, const char* operation) const;

  // After a step of a walk (direction 1 forward, -1 back) from the item at `from`:
  // kCorrupt unless the cursor moved strictly that way in (key, record number) order.
  Status check_step(const NtxCursor& cur, const std::uint8_t* from, int direction,
                    const char* operation) const;

  // Changes.
  Status write_node(std::uint32_t off, const ntx::Node& node, const char* operation);
  Status write_header(const char* operation);
  // A page for new content: from the free list when it is sound, else at the end.
  Status allocate(std::uint32_t& off, const char* operation);
  // Puts a page on the free list.
  Status release(std::uint32_t off, const char* operation);
};

}  // namespace kd
