// Changes to an open NTX index, written through to the file page by page: insertion with
// page splits, removal with borrowing from a sibling or merging with one, the free list,
// and emptying. Every page but the root keeps at least half (max / 2) entries.
//
// Pages are written before the pages that point to them and the header last, with the
// version counted up once per change.
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/record_store/ntx_build.h"
#include "platform/record_store/ntx_impl.h"
#include "platform/record_store/ntx_index.h"

namespace kd {

using ntx::get16;
using ntx::get32;
using ntx::kPageSize;
using ntx::Node;
using ntx::PageRef;

namespace {

constexpr const char* kUpdate = "update index";
constexpr std::uint64_t kFileLimit = std::uint64_t{1} << 32;  // page offsets are 32 bits

// The first entry of the page not below (key, recno).
int lower_bound_pair(const PageRef& page, const std::uint8_t* key, std::size_t size,
                     std::uint32_t recno) {
  int lo = 0;
  int hi = page.n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = std::memcmp(page.key(mid), key, size);
    if (c < 0 || (c == 0 && page.recno(mid) < recno)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

bool same_pair(const PageRef& page, int i, const std::uint8_t* key, std::size_t size,
               std::uint32_t recno) {
  return i < page.n && page.recno(i) == recno && std::memcmp(page.key(i), key, size) == 0;
}

}  // namespace

Status NtxIndex::Impl::write_node(std::uint32_t off, const Node& node, const char* operation) {
  std::uint8_t page[kPageSize];
  node.encode(page);
  if (const int err = file.write(off, page, kPageSize); err != 0) {
    return write_failure(operation, err);
  }
  return Status::Ok();
}

Status NtxIndex::Impl::write_header(const char* operation) {
  std::uint8_t head[12];
  ntx::put16(head + ntx::kSignatureAt, signature);
  ntx::put16(head + ntx::kVersionAt, version);
  ntx::put32(head + ntx::kRootAt, root);
  ntx::put32(head + ntx::kFreeAt, free_head);
  if (const int err = file.write(0, head, sizeof head); err != 0) {
    return write_failure(operation, err);
  }
  return Status::Ok();
}

Status NtxIndex::Impl::allocate(std::uint32_t& off, const char* operation) {
  // A free page is taken only when it looks like one this store freed: inside the file, not
  // the root, no entries (no page of a sound tree but an empty root has none), and a
  // sound link. Anything else drops the list, which costs only file space.
  if (free_head != 0) {
    const std::uint32_t candidate = free_head;
    free_head = 0;
    if (bad_page_offset(candidate) == nullptr && candidate != root) {
      const std::uint8_t* p = file.data() + candidate;
      const int first = get16(p + 2);
      if (get16(p) == 0 && first >= layout.table_end() &&
          first <= static_cast<int>(kPageSize) - layout.item_size) {
        const std::uint32_t next = get32(p + first);
        if (next == 0 || (bad_page_offset(next) == nullptr && next != candidate)) {
          free_head = next;
          off = candidate;
          return Status::Ok();
        }
      }
    }
  }
  const std::uint64_t end = pages_end();
  if (end + kPageSize > kFileLimit) {
    return failure(FailKind::kWrite, operation, EFBIG, "the index file has reached 4 GiB");
  }
  const std::uint8_t blank[kPageSize] = {};
  if (const int err = file.write(end, blank, kPageSize); err != 0) {
    return write_failure(operation, err);
  }
  off = static_cast<std::uint32_t>(end);
  return Status::Ok();
}

Status NtxIndex::Impl::release(std::uint32_t off, const char* operation) {
  Node empty(layout);
  empty.reset(free_head);
  if (Status s = write_node(off, empty, operation); !s.ok()) return s;
  free_head = off;
  return Status::Ok();
}

namespace {

Status check_entry(const NtxIndex::Impl& m, const NtxEntry& e) {
  if (e.key.size() != static_cast<std::size_t>(m.layout.key_size)) {
    return m.failure(FailKind::kExpression, kUpdate, 0,
                     "a key of " + std::to_string(e.key.size()) + " bytes for an index of " +
                         std::to_string(m.layout.key_size) + "-byte keys");
  }
  if (e.recno == 0) return m.failure(FailKind::kExpression, kUpdate, 0, "record number 0");
  if (!m.file.writable()) return m.refused_write(kUpdate);
  return Status::Ok();
}

}  // namespace

Status NtxIndex::insert(const NtxEntry& e) {
  Impl& m = *impl_;
  if (Status s = check_entry(m, e); !s.ok()) return s;
  const auto* key = reinterpret_cast<const std::uint8_t*>(e.key.data());
  const std::size_t size = e.key.size();

  // Down to the leaf where the pair belongs, unless it is already in.
  NtxCursor path;
  PageRef page;
  std::uint32_t off = m.root;
  for (int depth = 0;; ++depth) {
    if (Status s = m.fetch(off, depth, kUpdate, page); !s.ok()) return s;
    const int i = lower_bound_pair(page, key, size, e.recno);
    if (same_pair(page, i, key, size, e.recno)) return Status::Ok();
    path.path.push_back({off, i});
    if (depth == m.height - 1) break;
    off = page.left(i);
    if (Status s = m.refuse_loop(path, off, kUpdate); !s.ok()) return s;
  }

  Node node(m.layout);
  node.load(page);
  node.insert(path.path.back().entry, 0, e.recno, key);
  // A page over max splits; its middle entry goes up as the separator.
  Node right(m.layout);
  std::vector<std::uint8_t> sep_key;
  std::uint32_t sep_recno = 0;
  for (int d = m.height - 1;; --d) {
    const std::uint32_t here = path.path[static_cast<std::size_t>(d)].page;
    if (node.n() <= m.layout.max) {
      if (Status s = m.write_node(here, node, kUpdate); !s.ok()) return s;
      break;
    }
    node.split(right, sep_recno, sep_key);
    std::uint32_t right_off = 0;
    if (Status s = m.allocate(right_off, kUpdate); !s.ok()) return s;
    if (Status s = m.write_node(right_off, right, kUpdate); !s.ok()) return s;
    if (Status s = m.write_node(here, node, kUpdate); !s.ok()) return s;
    if (d == 0) {
      Node top(m.layout);
      top.reset(here);
      top.push_back(sep_recno, sep_key.data(), right_off);
      std::uint32_t top_off = 0;
      if (Status s = m.allocate(top_off, kUpdate); !s.ok()) return s;
      if (Status s = m.write_node(top_off, top, kUpdate); !s.ok()) return s;
      m.root = top_off;
      ++m.height;
      break;
    }
    const NtxCursor::Step up = path.path[static_cast<std::size_t>(d - 1)];
    if (Status s = m.fetch(up.page, d - 1, kUpdate, page); !s.ok()) return s;
    node.load(page);
    node.insert(up.entry, here, sep_recno, sep_key.data());
    node.set_left(up.entry + 1, right_off);
  }
  ++m.version;
  return m.write_header(kUpdate);
}

Status NtxIndex::remove(const NtxEntry& e) {
  Impl& m = *impl_;
  if (Status s = check_entry(m, e); !s.ok()) return s;
  const auto* key = reinterpret_cast<const std::uint8_t*>(e.key.data());
  const std::size_t size = e.key.size();
  const int leaf_depth = m.height - 1;

  // Down to the pair.
  NtxCursor path;
  PageRef page;
  std::uint32_t off = m.root;
  int found_depth = 0;
  for (int depth = 0;; ++depth) {
    if (Status s = m.fetch(off, depth, kUpdate, page); !s.ok()) return s;
    const int i = lower_bound_pair(page, key, size, e.recno);
    path.path.push_back({off, i});
    if (same_pair(page, i, key, size, e.recno)) {
      found_depth = depth;
      break;
    }
    if (depth == leaf_depth) return Status::Ok();
    off = page.left(i);
    if (Status s = m.refuse_loop(path, off, kUpdate); !s.ok()) return s;
  }

  Node node(m.layout);
  if (found_depth < leaf_depth) {
    // An interior entry gives way to its predecessor, the last entry of the subtree on its
    // left, which then leaves its leaf.
    const int i = path.path.back().entry;
    off = page.left(i);
    for (int depth = found_depth + 1; depth <= leaf_depth; ++depth) {
      if (Status s = m.refuse_loop(path, off, kUpdate); !s.ok()) return s;
      if (Status s = m.fetch(off, depth, kUpdate, page); !s.ok()) return s;
      if (depth < leaf_depth) {
        path.path.push_back({off, page.n});
        off = page.left(page.n);
      } else if (page.n == 0) {
        return m.corrupt(kUpdate, "page " + std::to_string(off) + " below the root is empty");
      } else {
        path.path.push_back({off, page.n - 1});
      }
    }
    const std::uint32_t pred_recno = page.recno(page.n - 1);
    const std::vector<std::uint8_t> pred_key(page.key(page.n - 1), page.key(page.n - 1) + size);
    const std::uint32_t inner = path.path[static_cast<std::size_t>(found_depth)].page;
    if (Status s = m.fetch(inner, found_depth, kUpdate, page); !s.ok()) return s;
    node.load(page);
    node.set_entry(i, pred_recno, pred_key.data());
    if (Status s = m.write_node(inner, node, kUpdate); !s.ok()) return s;
    if (Status s = m.fetch(path.path.back().page, leaf_depth, kUpdate, page); !s.ok()) return s;
  }
  node.load(page);
  node.erase(path.path.back().entry);

  // A page under half borrows an entry through the parent from a sibling that can spare
  // one, or else merges with a sibling and the separator between them.
  Node parent(m.layout);
  Node left(m.layout);
  Node right(m.layout);
  for (int d = leaf_depth;; --d) {
    const std::uint32_t here = path.path[static_cast<std::size_t>(d)].page;
    if (d == 0 || node.n() >= m.layout.half) {
      if (Status s = m.write_node(here, node, kUpdate); !s.ok()) return s;
      break;
    }
    const NtxCursor::Step up = path.path[static_cast<std::size_t>(d - 1)];
    if (Status s = m.fetch(up.page, d - 1, kUpdate, page); !s.ok()) return s;
    parent.load(page);
    const int j = up.entry;
    const bool has_left = j > 0;
    const bool has_right = j < parent.n();
    const std::uint32_t left_off = has_left ? parent.left(j - 1) : 0;
    const std::uint32_t right_off = has_right ? parent.left(j + 1) : 0;
    if (has_left && has_right && left_off == right_off) {
      return m.corrupt(kUpdate, "page " + std::to_string(up.page) + " points twice to page " +
                                    std::to_string(left_off));
    }
    const auto load_sibling = [&](std::uint32_t sibling, Node& into) {
      if (Status s = m.refuse_loop(path, sibling, kUpdate); !s.ok()) return s;
      if (Status s = m.fetch(sibling, d, kUpdate, page); !s.ok()) return s;
      into.load(page);
      return Status::Ok();
    };
    if (has_left) {
      if (Status s = load_sibling(left_off, left); !s.ok()) return s;
    }
    if (has_right) {
      if (Status s = load_sibling(right_off, right); !s.ok()) return s;
    }

    if (has_left && left.n() > m.layout.half) {
      node.insert(0, left.left(left.n()), parent.recno(j - 1), parent.key(j - 1));
      parent.set_entry(j - 1, left.recno(left.n() - 1), left.key(left.n() - 1));
      left.truncate(left.n() - 1);
      if (Status s = m.write_node(left_off, left, kUpdate); !s.ok()) return s;
      if (Status s = m.write_node(here, node, kUpdate); !s.ok()) return s;
      if (Status s = m.write_node(up.page, parent, kUpdate); !s.ok()) return s;
      break;
    }
    if (has_right && right.n() > m.layout.half) {
      node.push_back(parent.recno(j), parent.key(j), right.left(0));
      parent.set_entry(j, right.recno(0), right.key(0));
      right.erase(0);
      if (Status s = m.write_node(right_off, right, kUpdate); !s.ok()) return s;
      if (Status s = m.write_node(here, node, kUpdate); !s.ok()) return s;
      if (Status s = m.write_node(up.page, parent, kUpdate); !s.ok()) return s;
      break;
    }
    if (!has_left && !has_right) {
      // Only a parent without entries has a lone child; nothing to balance against.
      if (Status s = m.write_node(here, node, kUpdate); !s.ok()) return s;
      break;
    }
    int k = 0;
    std::uint32_t keep = 0;
    std::uint32_t gone = 0;
    if (has_left) {
      k = j - 1;
      keep = left_off;
      gone = here;
      left.merge(parent.recno(k), parent.key(k), node);
      if (Status s = m.write_node(keep, left, kUpdate); !s.ok()) return s;
    } else {
      k = j;
      keep = here;
      gone = right_off;
      node.merge(parent.recno(k), parent.key(k), right);
      if (Status s = m.write_node(keep, node, kUpdate); !s.ok()) return s;
    }
    if (Status s = m.release(gone, kUpdate); !s.ok()) return s;
    parent.erase(k);
    parent.set_left(k, keep);
    if (d - 1 == 0 && parent.n() == 0) {
      // The root gave its last entry: the merged page is the new root.
      m.root = keep;
      --m.height;
      if (Status s = m.release(up.page, kUpdate); !s.ok()) return s;
      break;
    }
    node = parent;
  }
  ++m.version;
  return m.write_header(kUpdate);
}

Status NtxIndex::clear() {
  Impl& m = *impl_;
  constexpr const char* kClear = "clear index";
  if (!m.file.writable()) return m.refused_write(kClear);
  const std::vector<std::uint32_t> none;
  const ntx::BuildOrder order =
      ntx::sort_for_build(std::string_view(), m.layout.key_size, none, false);
  Status s = ntx::write_index(*m.files, m.path, m.expression, m.layout.key_size, m.decimals,
                              std::string_view(), none, order);
  if (!s.ok()) {
    s.operation = kClear;
    s.file = m.display_name;
    return s;
  }
  return m.load(m.path, kClear);
}

Status NtxIndex::sync() {
  Impl& m = *impl_;
  if (const int err = m.file.sync(); err != 0) return m.write_failure("sync index", err);
  return Status::Ok();
}

}  // namespace kd
