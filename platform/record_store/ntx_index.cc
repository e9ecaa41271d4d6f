// NTX index files: opening, reading and walking. Changes are in ntx_update.cc, the bulk
// build in ntx_build.cc, the structural check in ntx_check.cc.
//
// A file of 1024-byte pages, little-endian. Page 0 is the header; every other page is a
// B-tree page, addressed by its byte offset in the file.
//
// Header page
//   +0    u16  signature: 6 written; 3 and 6 read
//   +2    u16  version: 1 on a new file, +1 per update (wraps)
//   +4    u32  root page offset
//   +8    u32  first free page offset, 0 when none
//   +12   u16  item size = key size + 8
//   +14   u16  key size
//   +16   u16  decimals of a numeric key, else 0
//   +18   u16  max entries per page: floor(1020 / (key size + 10)) - 1, made even
//   +20   u16  half = max / 2
//   +22   256  key expression, NUL-terminated, NUL-padded
//   +278  u8   unique flag, 0
//   +279  745  zeros
//
// B-tree page
//   +0                  u16  n, entries in the page (n <= max)
//   +2                  u16  offsets[max + 1]: where item slot i starts, from the page start
//   +2 + 2 * (max + 1)  item slots, item size bytes each
//   item: +0 u32 left page offset (0 in a leaf), +4 u32 record number (from 1), +8 key
//
// Entry i (0 <= i < n) is the item at offsets[i]: the table gives the order, not the
// slots. The item at offsets[n] is the rightmost pointer: its left offset is the subtree
// after entry n - 1; its record number and key are zero. A true B-tree: interior pages
// hold entries too, and an in-order walk visits left(0), entry 0, left(1), ..., entry
// n - 1, left(n). All leaves are at one depth. Entries ascend by key bytes (unsigned),
// equal keys by record number. An empty index is a root leaf with n = 0.
//
// Free page (written by this store): n = 0, the offsets table filled in, and the left
// offset of the item at offsets[0] is the next free page (0 ends the list).
#include "platform/record_store/ntx_index.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/record_store/ntx_impl.h"

namespace kd {

using ntx::get16;
using ntx::get32;
using ntx::kPageSize;
using ntx::PageRef;

namespace {

constexpr const char* kOpen = "open index";
constexpr const char* kRead = "read index";

// The first entry i of the page for which `below(i)` is false (n when none).
template <class Below>
int lower_bound(const PageRef& page, Below below) {
  int lo = 0;
  int hi = page.n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (below(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Fills `cur` with the path from the root down to a leaf, taking at each page the item
// `pick(page)` (0..n) gives; `leaf_n` is the entry count of the leaf reached.
template <class Pick>
Status descend(const NtxIndex::Impl& m, NtxCursor& cur, const char* op, int& leaf_n, Pick pick) {
  cur.path.clear();
  std::uint32_t off = m.root;
  for (int depth = 0;; ++depth) {
    PageRef page;
    if (Status s = m.fetch(off, depth, op, page); !s.ok()) {
      cur.path.clear();
      return s;
    }
    const int i = pick(page);
    cur.path.push_back({off, i});
    if (depth == m.height - 1) {
      leaf_n = page.n;
      return Status::Ok();
    }
    off = page.left(i);
    if (Status s = m.refuse_loop(cur, off, op); !s.ok()) {
      cur.path.clear();
      return s;
    }
  }
}

}  // namespace

NtxIndex::NtxIndex() : impl_(std::make_unique<Impl>()) {}
NtxIndex::NtxIndex(OpenTag) : NtxIndex() {}
NtxIndex::~NtxIndex() = default;

const std::string& NtxIndex::expression() const { return impl_->expression; }
int NtxIndex::key_size() const { return impl_->layout.key_size; }
int NtxIndex::decimals() const { return impl_->decimals; }

Status NtxIndex::Impl::corrupt(const char* operation, std::string detail) const {
  return Status{FailKind::kCorrupt, operation, display_name, 0, "corrupt index: " + detail};
}

Status NtxIndex::Impl::failure(FailKind kind, const char* operation, int err,
                               std::string detail) const {
  return Status{kind, operation, display_name, err, std::move(detail)};
}

Status NtxIndex::Impl::write_failure(const char* operation, int err) const {
  return sys_failure(FailKind::kWrite, operation, display_name, err);
}

Status NtxIndex::Impl::refused_write(const char* operation) const {
  return sys_failure(FailKind::kOpen, operation, display_name, file.write_errno());
}

const char* NtxIndex::Impl::bad_page_offset(std::uint32_t off) const {
  if (off % kPageSize != 0) return "is not on a page boundary";
  if (off == 0) return "is the header page";
  if (std::uint64_t{off} + kPageSize > pages_end()) return "is outside the file";
  return nullptr;
}

Status NtxIndex::open(const std::filesystem::path& path, std::string_view display_name,
                      std::unique_ptr<NtxIndex>& out) {
  return open(std::make_shared<RealFileSystem>(), path, display_name, out);
}

Status NtxIndex::open(std::shared_ptr<FileSystem> files, const std::filesystem::path& path,
                      std::string_view display_name, std::unique_ptr<NtxIndex>& out) {
  auto index = std::make_unique<NtxIndex>(OpenTag{});
  index->impl_->files = std::move(files);
  index->impl_->display_name = std::string(display_name);
  if (Status s = index->impl_->load(path, kOpen); !s.ok()) return s;
  out = std::move(index);
  return Status::Ok();
}

Status NtxIndex::Impl::load(const std::filesystem::path& file_path, const char* operation) {
  path = file_path;
  if (const int err = file.open(*files, path); err != 0) {
    return failure(FailKind::kOpen, operation, err);
  }
  if (file.size() < kPageSize) {
    return corrupt(operation, "the file is shorter than its header page (" +
                                  std::to_string(file.size()) + " bytes)");
  }
  const std::uint8_t* h = file.data();
  signature = get16(h + ntx::kSignatureAt);
  if (signature != ntx::kSignature && signature != ntx::kOldSignature) {
    return corrupt(operation, "not an index file (signature " + std::to_string(signature) + ")");
  }
  const int key_size = get16(h + ntx::kKeySizeAt);
  const int item_size = get16(h + ntx::kItemSizeAt);
  const int max = get16(h + ntx::kMaxAt);
  if (key_size < 1 || item_size != key_size + 8 || !ntx::page_fits(2, item_size)) {
    return corrupt(operation, "a key size of " + std::to_string(key_size) + " (item size " +
                                  std::to_string(item_size) + ") does not fit a page");
  }
  if (max < 2 || !ntx::page_fits(max, item_size)) {
    return corrupt(operation, std::to_string(max) + " entries of " + std::to_string(key_size) +
                                  "-byte keys do not fit a page");
  }
  layout = ntx::layout_for(key_size, max);
  version = get16(h + ntx::kVersionAt);
  root = get32(h + ntx::kRootAt);
  free_head = get32(h + ntx::kFreeAt);
  decimals = get16(h + ntx::kDecimalsAt);
  const auto* text = reinterpret_cast<const char*>(h + ntx::kExpressionAt);
  expression.assign(text, strnlen(text, ntx::kExpressionSize));

  // The height, from the leftmost path; every other descent is held to it.
  std::uint32_t above[ntx::kMaxDepth];
  std::uint32_t off = root;
  for (int depth = 0;; ++depth) {
    if (const char* why = bad_page_offset(off)) {
      return corrupt(operation, "page offset " + std::to_string(off) + " " + why);
    }
    for (int d = 0; d < depth; ++d) {
      if (above[d] == off) {
        return corrupt(operation,
                       "page " + std::to_string(off) + " is visited twice in one descent");
      }
    }
    if (depth == ntx::kMaxDepth) return corrupt(operation, "the tree is too deep");
    above[depth] = off;
    const std::uint8_t* p = file.data() + off;
    const int first = get16(p + 2);
    if (get16(p) > layout.max || first < layout.table_end() ||
        first > static_cast<int>(kPageSize) - layout.item_size) {
      height = depth + 1;  // so that fetch reports what is wrong with the page
      PageRef unused;
      return fetch(off, depth, operation, unused);
    }
    off = get32(p + first);
    if (off == 0) {
      height = depth + 1;
      return Status::Ok();
    }
  }
}

Status NtxIndex::Impl::fetch(std::uint32_t off, int depth, const char* operation,
                             PageRef& out) const {
  if (const char* why = bad_page_offset(off)) {
    return corrupt(operation, "page offset " + std::to_string(off) + " " + why);
  }
  if (depth >= height) {
    return corrupt(operation,
                   "the leaves are not all at one depth (page " + std::to_string(off) + ")");
  }
  const std::uint8_t* p = file.data() + off;
  const int n = get16(p);
  if (n > layout.max) {
    return corrupt(operation, "page " + std::to_string(off) + " holds " + std::to_string(n) +
                                  " entries, more than the " + std::to_string(layout.max) +
                                  " a page holds");
  }
  const bool leaf = depth == height - 1;
  const int lowest = layout.table_end();
  const int highest = static_cast<int>(kPageSize) - layout.item_size;
  for (int i = 0; i <= n; ++i) {
    const int item = get16(p + 2 + 2 * i);
    if (item < lowest || item > highest) {
      return corrupt(operation, "page " + std::to_string(off) + ": the offset of item " +
                                    std::to_string(i) + " points outside the page");
    }
    if ((get32(p + item) == 0) != leaf) {
      return corrupt(operation,
                     "the leaves are not all at one depth (page " + std::to_string(off) + ")");
    }
  }
  out = PageRef{p, n};
  return Status::Ok();
}

Status NtxIndex::Impl::refuse_loop(const NtxCursor& cur, std::uint32_t child,
                                   const char* operation) const {
  for (const NtxCursor::Step& step : cur.path) {
    if (step.page == child) {
      return corrupt(operation,
                     "page " + std::to_string(child) + " is visited twice in one descent");
    }
  }
  return Status::Ok();
}

Status NtxIndex::Impl::settle_forward(NtxCursor& cur, const char* operation) const {
  while (!cur.path.empty()) {
    const NtxCursor::Step step = cur.path.back();
    PageRef page;
    if (Status s = fetch(step.page, static_cast<int>(cur.path.size()) - 1, operation, page);
        !s.ok()) {
      cur.path.clear();
      return s;
    }
    if (step.entry >= 0 && step.entry < page.n) return Status::Ok();
    cur.path.pop_back();
  }
  return Status::Ok();
}

Status NtxIndex::Impl::settle_backward(NtxCursor& cur, const char* operation) const {
  while (!cur.path.empty()) {
    NtxCursor::Step& step = cur.path.back();
    if (step.entry >= 0) {
      PageRef page;
      if (Status s = fetch(step.page, static_cast<int>(cur.path.size()) - 1, operation, page);
          !s.ok()) {
        cur.path.clear();
        return s;
      }
      if (step.entry < page.n) return Status::Ok();
      cur.path.clear();
      return corrupt(operation, "the cursor does not stand on an entry");
    }
    cur.path.pop_back();
    if (!cur.path.empty()) --cur.path.back().entry;
  }
  return Status::Ok();
}

Status NtxIndex::Impl::down_left(NtxCursor& cur, std::uint32_t page_off,
                                 const char* operation) const {
  for (;;) {
    if (Status s = refuse_loop(cur, page_off, operation); !s.ok()) {
      cur.path.clear();
      return s;
    }
    PageRef page;
    if (Status s = fetch(page_off, static_cast<int>(cur.path.size()), operation, page); !s.ok()) {
      cur.path.clear();
      return s;
    }
    cur.path.push_back({page_off, 0});
    if (static_cast<int>(cur.path.size()) == height) {
      return page.n > 0 ? Status::Ok() : settle_forward(cur, operation);
    }
    page_off = page.left(0);
  }
}

Status NtxIndex::Impl::down_right(NtxCursor& cur, std::uint32_t page_off,
                                  const char* operation) const {
  for (;;) {
    if (Status s = refuse_loop(cur, page_off, operation); !s.ok()) {
      cur.path.clear();
      return s;
    }
    PageRef page;
    if (Status s = fetch(page_off, static_cast<int>(cur.path.size()), operation, page); !s.ok()) {
      cur.path.clear();
      return s;
    }
    if (static_cast<int>(cur.path.size()) == height - 1) {
      cur.path.push_back({page_off, page.n - 1});
      return page.n > 0 ? Status::Ok() : settle_backward(cur, operation);
    }
    cur.path.push_back({page_off, page.n});
    page_off = page.left(page.n);
  }
}

Status NtxIndex::first(NtxCursor& cur) {
  cur.path.clear();
  return impl_->down_left(cur, impl_->root, kRead);
}

Status NtxIndex::last(NtxCursor& cur) {
  cur.path.clear();
  return impl_->down_right(cur, impl_->root, kRead);
}

// A walk must move strictly along the (key, record number) order: a step that does not
// means two pointers lead to one page, and is refused, so that no walk repeats entries
// or runs on for ever over a corrupt file. `from` is the entry stepped from.
Status NtxIndex::Impl::check_step(const NtxCursor& cur, const std::uint8_t* from, int direction,
                                  const char* operation) const {
  if (!cur.valid()) return Status::Ok();
  PageRef page;
  const NtxCursor::Step& at = cur.path.back();
  if (Status s = fetch(at.page, static_cast<int>(cur.path.size()) - 1, operation, page); !s.ok()) {
    return s;
  }
  const std::uint8_t* to = page.item(at.entry);
  int c = std::memcmp(to + 8, from + 8, static_cast<std::size_t>(layout.key_size));
  if (c == 0) {
    const std::uint32_t a = get32(to + 4);
    const std::uint32_t b = get32(from + 4);
    c = a < b ? -1 : (a > b ? 1 : 0);
  }
  if (c * direction > 0) return Status::Ok();
  return corrupt(operation, "page " + std::to_string(at.page) + ": entry " +
                                std::to_string(at.entry) + " is out of order");
}

namespace {

// One entry forward or back from where the cursor stands; the cursor is cleared on a
// failure.
Status step_cursor(const NtxIndex::Impl& m, NtxCursor& cur, bool forward) {
  if (!cur.valid()) return Status::Ok();
  const int depth = static_cast<int>(cur.path.size()) - 1;
  NtxCursor::Step& step = cur.path.back();
  PageRef page;
  Status s = m.fetch(step.page, depth, kRead, page);
  if (s.ok() && (step.entry < 0 || step.entry >= page.n))
    s = m.corrupt(kRead, "the cursor does not stand on an entry");
  if (s.ok()) {
    const std::uint8_t* from = page.item(step.entry);
    const bool leaf = depth == m.height - 1;
    if (forward) {
      ++step.entry;
      // After an interior entry comes the first entry of the subtree to its right.
      s = leaf ? m.settle_forward(cur, kRead) : m.down_left(cur, page.left(step.entry), kRead);
    } else if (leaf) {
      --step.entry;
      s = m.settle_backward(cur, kRead);
    } else {
      // Before an interior entry comes the last entry of the subtree to its left.
      s = m.down_right(cur, page.left(step.entry), kRead);
    }
    if (s.ok()) s = m.check_step(cur, from, forward ? 1 : -1, kRead);
  }
  if (!s.ok()) cur.path.clear();
  return s;
}

}  // namespace

Status NtxIndex::next(NtxCursor& cur) { return step_cursor(*impl_, cur, true); }

Status NtxIndex::prev(NtxCursor& cur) { return step_cursor(*impl_, cur, false); }

Status NtxIndex::seek(std::string_view prefix, NtxCursor& cur, bool& found) {
  found = false;
  const Impl& m = *impl_;
  const std::size_t length = std::min(prefix.size(), static_cast<std::size_t>(m.layout.key_size));
  const auto* text = reinterpret_cast<const std::uint8_t*>(prefix.data());
  int leaf_n = 0;
  Status s = descend(m, cur, kRead, leaf_n, [&](const PageRef& page) {
    return lower_bound(page, [&](int i) { return std::memcmp(page.key(i), text, length) < 0; });
  });
  if (!s.ok()) return s;
  if (cur.path.back().entry >= leaf_n) {
    if (s = m.settle_forward(cur, kRead); !s.ok()) return s;
  }
  if (!cur.valid()) return Status::Ok();
  PageRef page;
  if (s = m.fetch(cur.path.back().page, static_cast<int>(cur.path.size()) - 1, kRead, page);
      !s.ok()) {
    return s;
  }
  found = std::memcmp(page.key(cur.path.back().entry), text, length) == 0;
  return Status::Ok();
}

Status NtxIndex::partition_point(const std::function<bool(std::string_view key)>& before,
                                 NtxCursor& cur) {
  const Impl& m = *impl_;
  const auto size = static_cast<std::size_t>(m.layout.key_size);
  int leaf_n = 0;
  Status s = descend(m, cur, kRead, leaf_n, [&](const PageRef& page) {
    return lower_bound(page, [&](int i) {
      return before(std::string_view(reinterpret_cast<const char*>(page.key(i)), size));
    });
  });
  if (!s.ok()) return s;
  if (cur.path.back().entry >= leaf_n) return m.settle_forward(cur, kRead);
  return Status::Ok();
}

Status NtxIndex::find(std::string_view key, std::uint32_t recno, NtxCursor& cur) {
  cur.path.clear();
  const Impl& m = *impl_;
  if (key.size() != static_cast<std::size_t>(m.layout.key_size)) return Status::Ok();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  std::uint32_t off = m.root;
  for (int depth = 0;; ++depth) {
    PageRef page;
    if (Status s = m.fetch(off, depth, kRead, page); !s.ok()) {
      cur.path.clear();
      return s;
    }
    const int i = lower_bound(page, [&](int j) {
      const int c = std::memcmp(page.key(j), bytes, key.size());
      return c < 0 || (c == 0 && page.recno(j) < recno);
    });
    cur.path.push_back({off, i});
    if (i < page.n && page.recno(i) == recno && std::memcmp(page.key(i), bytes, key.size()) == 0) {
      return Status::Ok();
    }
    if (depth == m.height - 1) {
      cur.path.clear();
      return Status::Ok();
    }
    off = page.left(i);
    if (Status s = m.refuse_loop(cur, off, kRead); !s.ok()) {
      cur.path.clear();
      return s;
    }
  }
}

Status NtxIndex::entry(const NtxCursor& cur, NtxEntry& out) {
  const Impl& m = *impl_;
  if (!cur.valid()) return m.corrupt(kRead, "the cursor does not stand on an entry");
  PageRef page;
  if (Status s = m.fetch(cur.path.back().page, static_cast<int>(cur.path.size()) - 1, kRead, page);
      !s.ok()) {
    return s;
  }
  const int i = cur.path.back().entry;
  if (i < 0 || i >= page.n) return m.corrupt(kRead, "the cursor does not stand on an entry");
  out.key.assign(reinterpret_cast<const char*>(page.key(i)),
                 static_cast<std::size_t>(m.layout.key_size));
  out.recno = page.recno(i);
  return Status::Ok();
}

}  // namespace kd
