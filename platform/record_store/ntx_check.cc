// The structural check of an open NTX index: the whole tree and the free list, read
// page by page through the same checks as every other read.
#include <cstring>
#include <string>
#include <vector>

#include "platform/record_store/ntx_impl.h"
#include "platform/record_store/ntx_index.h"

namespace kd {

using ntx::get16;
using ntx::get32;
using ntx::kPageSize;
using ntx::PageRef;

namespace {

constexpr const char* kCheck = "check index";

// A single seen_ map serves both the tree and the free list. A page that is in the tree and also
// on the free list, or on either one twice, is therefore reported as corrupt.
class Checker {
 public:
  // There is one flag for every page-sized slot up to pages_end(), the header slot included.
  explicit Checker(const NtxIndex::Impl& m)
      : m_(m), seen_(static_cast<std::size_t>(m.pages_end() / kPageSize), false) {}

  Status tree() { return walk(m_.root, 0); }

  // The chain ends at offset 0. A cycle is caught by mark(). Each free page must hold no entries
  // and have a valid first item offset. The next free offset is read from the first 4 bytes at
  // that item offset.
  Status free_list() {
    for (std::uint32_t off = m_.free_head; off != 0; ++free_pages_) {
      if (const char* why = m_.bad_page_offset(off)) {
        return m_.corrupt(kCheck, "free page offset " + std::to_string(off) + " " + why);
      }
      if (!mark(off)) {
        return m_.corrupt(kCheck, "free page " + std::to_string(off) +
                                      " is in the tree or on the free list twice");
      }
      const std::uint8_t* p = m_.file.data() + off;
      const int first = get16(p + 2);
      if (get16(p) != 0 || first < m_.layout.table_end() ||
          first > static_cast<int>(kPageSize) - m_.layout.item_size) {
        return m_.corrupt(kCheck, "free page " + std::to_string(off) + " is not an empty page");
      }
      off = get32(p + first);
    }
    return Status::Ok();
  }

  void fill(NtxStats& stats) const {
    stats.entries = entries_;
    stats.pages = pages_;
    stats.height = m_.height;
    stats.free_pages = free_pages_;
  }

 private:
  bool mark(std::uint32_t off) {
    const std::size_t at = off / kPageSize;
    if (seen_[at]) return false;
    seen_[at] = true;
    return true;
  }

  // fetch() validates the offset before mark() indexes seen_. The walk is in order: child i, then
  // entry i, and the last child after the final entry. Each entry must therefore follow the
  // previous one by key, then record number. A second ("AB", 5) after ("AB", 5) is refused, and so
  // is ("AB", 5) after ("AB", 7).
  Status walk(std::uint32_t off, int depth) {
    PageRef page;
    if (Status s = m_.fetch(off, depth, kCheck, page); !s.ok()) return s;
    if (!mark(off)) {
      return m_.corrupt(kCheck, "page " + std::to_string(off) + " is reached twice");
    }
    ++pages_;
    const bool leaf = depth == m_.height - 1;
    // Only the root may hold fewer than half the entries a page can hold.
    if (depth > 0 && page.n < m_.layout.half) {
      return m_.corrupt(kCheck, "page " + std::to_string(off) + " holds " + std::to_string(page.n) +
                                    " entries, under half of " + std::to_string(m_.layout.max));
    }
    if (depth == 0 && !leaf && page.n == 0) {
      return m_.corrupt(kCheck,
                        "the root page " + std::to_string(off) + " has a child but no entry");
    }
    const auto size = static_cast<std::size_t>(m_.layout.key_size);
    for (int i = 0; i <= page.n; ++i) {
      if (!leaf) {
        if (Status s = walk(page.left(i), depth + 1); !s.ok()) return s;
      }
      if (i == page.n) break;
      const std::uint32_t recno = page.recno(i);
      if (recno == 0) {
        return m_.corrupt(kCheck, "page " + std::to_string(off) + " holds record number 0");
      }
      if (entries_ > 0) {
        const int c = std::memcmp(last_key_.data(), page.key(i), size);
        if (c > 0 || (c == 0 && last_recno_ >= recno)) {
          return m_.corrupt(kCheck, "page " + std::to_string(off) + ": entry " + std::to_string(i) +
                                        " is out of order");
        }
      }
      last_key_.assign(reinterpret_cast<const char*>(page.key(i)), size);
      last_recno_ = recno;
      ++entries_;
    }
    return Status::Ok();
  }

  const NtxIndex::Impl& m_;
  std::vector<bool> seen_;  // one flag per page of the file
  std::uint64_t entries_ = 0;
  std::uint32_t pages_ = 0;
  std::uint32_t free_pages_ = 0;
  std::string last_key_;
  std::uint32_t last_recno_ = 0;
};

}  // namespace

// `stats` is filled only when both checks pass. The free list is checked only after the tree has
// passed.
Status NtxIndex::check(NtxStats* stats) {
  Checker checker(*impl_);
  if (Status s = checker.tree(); !s.ok()) return s;
  if (Status s = checker.free_list(); !s.ok()) return s;
  if (stats != nullptr) checker.fill(*stats);
  return Status::Ok();
}

}  // namespace kd
