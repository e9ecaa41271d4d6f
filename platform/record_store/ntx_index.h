#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/file_system.h"
#include "platform/record_store/status.h"

// One NTX index file: a B-tree of (key bytes, record number) entries in 1024-byte pages,
// ordered by the key bytes as unsigned bytes, equal keys by record number. The byte
// layout is written out at the top of ntx_index.cc.
//
// The index knows nothing of tables or expressions: the store evaluates the key
// expression and hands over key bytes, exactly key_size() of them.
namespace kd {

struct NtxEntry {
  std::string key;  // exactly key_size bytes
  std::uint32_t recno = 0;
};

// Where a walk stands: the path of (page offset, entry) pairs from the root, or nothing
// (before the first / after the last entry).
struct NtxCursor {
  struct Step {
    std::uint32_t page = 0;
    int entry = 0;
  };
  std::vector<Step> path;
  bool valid() const { return !path.empty(); }
};

// What check() counted in a sound index.
struct NtxStats {
  std::uint64_t entries = 0;
  std::uint32_t pages = 0;       // tree pages, the header not counted
  int height = 0;                // levels, 1 for a lone leaf
  std::uint32_t free_pages = 0;  // pages on the free list
};

class NtxIndex {
  struct OpenTag {
    explicit OpenTag() = default;
  };

 public:
  // Only open() makes one (the tag cannot be named outside).
  explicit NtxIndex(OpenTag);
  ~NtxIndex();
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  // Builds a new file from `entries` (any order: they are sorted here by key bytes, then
  // record number) bottom-up, and replaces `path` with it whole (AtomicFile): a crash
  // leaves the old file or the new one. `decimals` is the key's decimal count for a
  // numeric key.
  [[nodiscard]] static Status build(const std::filesystem::path& path, std::string_view expression,
                                    int key_size, int decimals, std::vector<NtxEntry> entries);
  // The same from one contiguous run of keys: entry i is the key_size bytes at
  // keys[i * key_size] with record number recnos[i]. Spares the caller one string per
  // entry.
  [[nodiscard]] static Status build(const std::filesystem::path& path, std::string_view expression,
                                    int key_size, int decimals, std::string_view keys,
                                    std::span<const std::uint32_t> recnos);

  // Opens an existing file and checks its header. Pages are checked as they are read:
  // any inconsistency is a kCorrupt failure naming the file, never a crash or a hang.
  // Changes go through `files` (the operating system's when not given).
  [[nodiscard]] static Status open(const std::filesystem::path& path, std::string_view display_name,
                                   std::unique_ptr<NtxIndex>& out);
  [[nodiscard]] static Status open(std::shared_ptr<FileSystem> files,
                                   const std::filesystem::path& path, std::string_view display_name,
                                   std::unique_ptr<NtxIndex>& out);

  const std::string& expression() const;
  int key_size() const;
  int decimals() const;

  // Positioning. Each returns the entry found, or an invalid cursor when there is none.
  [[nodiscard]] Status first(NtxCursor& cur);
  [[nodiscard]] Status last(NtxCursor& cur);
  [[nodiscard]] Status next(NtxCursor& cur);  // invalid after the last entry
  [[nodiscard]] Status prev(NtxCursor& cur);  // invalid before the first entry
  // The first entry whose key, compared over min(prefix length, key size) bytes, is >=
  // `prefix`. `found` tells whether that entry's key begins with the prefix. An empty
  // prefix gives the first entry.
  [[nodiscard]] Status seek(std::string_view prefix, NtxCursor& cur, bool& found);
  // The first entry for which `before(key)` is false, where `before` holds for a leading
  // run of the order and for nothing after it (as std::partition_point).
  [[nodiscard]] Status partition_point(const std::function<bool(std::string_view key)>& before,
                                       NtxCursor& cur);
  // The first entry of the exact (key, recno) pair; invalid when absent.
  [[nodiscard]] Status find(std::string_view key, std::uint32_t recno, NtxCursor& cur);
  // The entry under a valid cursor.
  [[nodiscard]] Status entry(const NtxCursor& cur, NtxEntry& out);

  // Changes, written through to the file (pages split and merge so that the file stays a
  // valid B-tree), each counted in the header's version. Cursors held across a change
  // must be found again. Inserting a pair already present, or removing one that is
  // absent, changes nothing.
  [[nodiscard]] Status insert(const NtxEntry& e);
  [[nodiscard]] Status remove(const NtxEntry& e);
  // Empties the index (a new empty file replaces the old one).
  [[nodiscard]] Status clear();
  // Forces written pages to disk.
  [[nodiscard]] Status sync();

  // Walks the whole tree: every page readable and visited once, leaves all at one depth,
  // entries in ascending (key, record number) order with record numbers from 1, every
  // page but the root at least half full (as this store writes them), the free list
  // apart from the tree. kCorrupt names the first fault found.
  [[nodiscard]] Status check(NtxStats* stats = nullptr);

  // The open file's state: complete only inside the files that implement the index.
  struct Impl;

 private:
  NtxIndex();
  std::unique_ptr<Impl> impl_;
};

// Numeric keys: the store formats a number as the field stores it (right-aligned text
// of the field's width). A seek by number compares numbers, not bytes, so that indexes
// written with zero padding or a trailing NUL are found as well.
[[nodiscard]] Status ntx_seek_number(NtxIndex& index, double number, NtxCursor& cur, bool& found);

}  // namespace kd
