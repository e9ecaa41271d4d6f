// Building an NTX index file in one pass, bottom-up, from its entries (the byte layout is
// atop ntx_index.cc).
//
// The entries are sorted by (key bytes, record number). The leaves are filled to max in
// order, and the entry after each leaf goes up, as a real entry, as the separator
// between it and the next leaf; the separators are the entries of the level above,
// built the same way, until one level fits a page: the root. On each level the last
// two pages share out their entries so that neither is under half full. Pages are
// written in order, leaves first, the root last; the header goes in at the end.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/record_store/ntx_build.h"

#include "platform/record_store/atomic_file.h"
#include "platform/record_store/ntx_index.h"
#include "platform/record_store/ntx_page.h"

namespace kd::ntx {
namespace {
// One entry in sort order: its first eight key bytes as a big-endian number, so that most
// comparisons are one integer comparison, and where the entry stands in the input.
struct Sorted {
  std::uint64_t head;
  std::uint32_t index;
};

}  // namespace

// The entries in index order, and the copies of the keys and record numbers they refer
// to once made (see sort_range); without copies they refer to the input.
struct BuildOrder::Data {
  std::unique_ptr<Sorted[]> order;
  std::size_t count = 0;
  std::unique_ptr<std::uint8_t[]> keys;
  std::unique_ptr<std::uint32_t[]> recnos;
};

namespace {

constexpr const char* kBuild = "build index";
constexpr std::uint64_t kFileLimit = std::uint64_t{1} << 32;  // page offsets are 32 bits

// The eight key bytes from `key` on as a big-endian number, zeros past the key's end
// (`left` bytes remain).
std::uint64_t head_at(const std::uint8_t* key, std::size_t left) {
  std::uint64_t head = 0;
  const std::size_t n = std::min<std::size_t>(left, 8);
  for (std::size_t b = 0; b < 8; ++b) head = (head << 8) | (b < n ? key[b] : 0u);
  return head;
}

// Sorts entries that agree on their first `depth` key bytes and whose heads hold the eight
// after them. Each run of equal heads is then sorted on its next eight bytes, so that
// entries sharing long prefixes are compared as integers rather than byte by byte; the
// record number breaks ties once the whole key has been compared.
void sort_entries(Sorted* first, Sorted* last, std::size_t depth, const std::uint8_t* keys,
                  std::size_t size, std::span<const std::uint32_t> recnos) {
  if (depth + 8 >= size) {
    std::sort(first, last, [&](const Sorted& a, const Sorted& b) {
      if (a.head != b.head) return a.head < b.head;
      return recnos[a.index] < recnos[b.index];
    });
    return;
  }
  std::sort(first, last, [](const Sorted& a, const Sorted& b) { return a.head < b.head; });
  const std::size_t next = depth + 8;
  for (Sorted* run = first; run != last;) {
    Sorted* end = run + 1;
    while (end != last && end->head == run->head) ++end;
    if (end - run > 1) {
      for (Sorted* e = run; e != end; ++e) {
        e->head = head_at(keys + std::size_t{e->index} * size + next, size - next);
      }
      sort_entries(run, end, next, keys, size, recnos);
    }
    run = end;
  }
}

using Ordered = BuildOrder::Data;

// Sorts the entries lo..hi-1 of the input into o.order[lo, hi), by their keys and record
// numbers. When runs of equal first eight bytes need a closer look (or `copy` asks for it
// anyway), the keys and record numbers of the range are first copied out, in the order of
// those eight bytes, into the same places of o.keys and o.recnos (made here when missing),
// and the range's entries then refer to the copies: the runs are then refined over memory
// that lies together instead of gathering from all over the keys.
void sort_range(const std::uint8_t* bytes, std::size_t size, std::span<const std::uint32_t> recnos,
                Ordered& o, std::size_t lo, std::size_t hi, bool copy) {
  Sorted* const order = o.order.get();
  for (std::size_t i = lo; i < hi; ++i) {
    order[i] = Sorted{head_at(bytes + i * size, size), static_cast<std::uint32_t>(i)};
  }
  Sorted* const first = order + lo;
  Sorted* const last = order + hi;
  if (size <= 8) {
    sort_entries(first, last, 0, bytes, size, recnos);
    return;
  }
  std::sort(first, last, [](const Sorted& a, const Sorted& b) { return a.head < b.head; });
  bool ties = false;
  for (const Sorted* e = first + 1; e < last && !ties; ++e) ties = e->head == (e - 1)->head;
  if (!ties && !copy) return;
  if (!o.keys) {
    o.keys = std::make_unique_for_overwrite<std::uint8_t[]>(o.count * size);
    o.recnos = std::make_unique_for_overwrite<std::uint32_t[]>(o.count);
  }
  std::uint8_t* const local_keys = o.keys.get();
  std::uint32_t* const local_recnos = o.recnos.get();
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = lo; i < hi; ++i) {
    if (i + kAhead < hi) __builtin_prefetch(bytes + std::size_t{order[i + kAhead].index} * size);
    const std::uint32_t from = order[i].index;
    std::memcpy(local_keys + i * size, bytes + std::size_t{from} * size, size);
    local_recnos[i] = recnos[from];
    order[i].index = static_cast<std::uint32_t>(i);
  }
  const std::span<const std::uint32_t> local_span(local_recnos, o.count);
  for (Sorted* run = first; run != last;) {
    Sorted* end = run + 1;
    while (end != last && end->head == run->head) ++end;
    if (end - run > 1) {
      for (Sorted* e = run; e != end; ++e) {
        e->head = head_at(local_keys + std::size_t{e->index} * size + 8, size - 8);
      }
      sort_entries(run, end, 8, local_keys, size, local_span);
    }
    run = end;
  }
}

// From this many entries on, an index's two halves are sorted side by side.
constexpr std::size_t kSplitAt = std::size_t{1} << 16;

// Sorts every entry. A large index is sorted in two halves at once, each into its own half
// of the copies, and the halves are then merged by whole keys and record numbers.
Ordered sort_all(std::string_view keys, std::size_t size, std::span<const std::uint32_t> recnos,
                 bool split) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(keys.data());
  Ordered o;
  o.count = recnos.size();
  o.order = std::make_unique_for_overwrite<Sorted[]>(o.count);
  const std::size_t n = o.count;
  if (!split || n < kSplitAt || size <= 8 || std::thread::hardware_concurrency() < 2) {
    sort_range(bytes, size, recnos, o, 0, n, false);
    return o;
  }
  o.keys = std::make_unique_for_overwrite<std::uint8_t[]>(n * size);
  o.recnos = std::make_unique_for_overwrite<std::uint32_t[]>(n);
  const std::size_t mid = n / 2;
  std::exception_ptr failed;
  std::thread second([&] {
    try {
      sort_range(bytes, size, recnos, o, mid, n, true);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  try {
    sort_range(bytes, size, recnos, o, 0, mid, true);
  } catch (...) {
    second.join();
    throw;
  }
  second.join();
  if (failed) std::rethrow_exception(failed);
  const std::uint8_t* const local = o.keys.get();
  const std::uint32_t* const local_recnos = o.recnos.get();
  const auto before = [&](const Sorted& a, const Sorted& b) {
    const int c =
        std::memcmp(local + std::size_t{a.index} * size, local + std::size_t{b.index} * size, size);
    if (c != 0) return c < 0;
    return local_recnos[a.index] < local_recnos[b.index];
  };
  auto merged = std::make_unique_for_overwrite<Sorted[]>(n);
  std::merge(o.order.get(), o.order.get() + mid, o.order.get() + mid, o.order.get() + n,
             merged.get(), before);
  o.order = std::move(merged);
  return o;
}

// The entry counts of the pages of one level of `m` entries (m > max): full pages, and the
// last two share out what is left when the last would be under half.
std::vector<int> plan_level(std::size_t m, int max, int half) {
  const auto per = static_cast<std::size_t>(max) + 1;  // a page and the separator after it
  const std::size_t pages = (m + per) / per;           // ceil((m + 1) / per)
  std::vector<int> sizes(pages, max);
  const auto rest = static_cast<int>(m - (pages - 1) * per);
  sizes.back() = rest;
  if (rest < half) {
    const int both = max + rest;
    sizes[pages - 2] = both / 2;
    sizes[pages - 1] = both - both / 2;
  }
  return sizes;
}

class Builder {
 public:
  Builder(const Layout& layout, std::string_view keys, std::span<const std::uint32_t> recnos,
          std::span<const Sorted> order, AtomicFile& out)
      : layout_(layout), keys_(keys), recnos_(recnos), order_(order), out_(out) {
    std::memset(blank_, 0, sizeof blank_);
    for (int i = 0; i <= layout.max; ++i) {
      put16(blank_ + 2 + 2 * i,
            static_cast<std::uint16_t>(layout.table_end() + i * layout.item_size));
    }
  }

  // Writes the levels and returns the root's offset in `root`; EFBIG when the pages would
  // pass 4 GiB.
  Status run(std::uint32_t& root) {
    std::size_t m = order_.size();
    std::vector<std::uint32_t> entries;   // an upper level's entries: places in sort order
    std::vector<std::uint32_t> children;  // and its m + 1 child pages
    bool leaf = true;
    while (m > static_cast<std::size_t>(layout_.max)) {
      const std::vector<int> sizes = plan_level(m, layout_.max, layout_.half);
      std::vector<std::uint32_t> up_entries;
      std::vector<std::uint32_t> up_children;
      up_entries.reserve(sizes.size() - 1);
      up_children.reserve(sizes.size());
      std::size_t at = 0;
      for (std::size_t k = 0; k < sizes.size(); ++k) {
        std::uint32_t off = 0;
        if (Status s = write_level_page(leaf, at, sizes[k], entries, children, off); !s.ok()) {
          return s;
        }
        up_children.push_back(off);
        at += static_cast<std::size_t>(sizes[k]);
        if (k + 1 < sizes.size()) {
          up_entries.push_back(leaf ? static_cast<std::uint32_t>(at) : entries[at]);
          ++at;
        }
      }
      entries = std::move(up_entries);
      children = std::move(up_children);
      m = entries.size();
      leaf = false;
    }
    return write_level_page(leaf, 0, static_cast<int>(m), entries, children, root);
  }

 private:
  Status write_level_page(bool leaf, std::size_t at, int count,
                          const std::vector<std::uint32_t>& entries,
                          const std::vector<std::uint32_t>& children, std::uint32_t& off) {
    if (next_ + kPageSize > kFileLimit) return past_limit();
    std::memcpy(page_, blank_, kPageSize);
    put16(page_, static_cast<std::uint16_t>(count));
    const auto item_size = static_cast<std::size_t>(layout_.item_size);
    const auto key_size = static_cast<std::size_t>(layout_.key_size);
    std::uint8_t* item = page_ + layout_.table_end();
    for (int i = 0; i < count; ++i, item += item_size) {
      const std::size_t place = at + static_cast<std::size_t>(i);
      const std::uint32_t index = order_[leaf ? place : entries[place]].index;
      put32(item, leaf ? 0 : children[place]);
      put32(item + 4, recnos_[index]);
      std::memcpy(item + 8, keys_.data() + std::size_t{index} * key_size, key_size);
    }
    put32(item, leaf ? 0 : children[at + static_cast<std::size_t>(count)]);
    if (Status s = out_.append(std::string_view(reinterpret_cast<const char*>(page_), kPageSize));
        !s.ok()) {
      return s;
    }
    off = static_cast<std::uint32_t>(next_);
    next_ += kPageSize;
    return Status::Ok();
  }

  Status past_limit() const {
    return sys_failure(FailKind::kWrite, kBuild, "", EFBIG, "the index file would pass 4 GiB");
  }

  const Layout& layout_;
  std::string_view keys_;
  std::span<const std::uint32_t> recnos_;
  std::span<const Sorted> order_;
  AtomicFile& out_;
  std::uint64_t next_ = kPageSize;  // after the header page
  std::uint8_t blank_[kPageSize];   // an empty page with its offsets table
  std::uint8_t page_[kPageSize];
};

Status build_failure(FailKind kind, const std::filesystem::path& path, std::string detail) {
  return failure(kind, kBuild, path.filename().string(), detail);
}

// A failure of the new file's writes, with a word on the one limit a reader may not guess.
Status written(Status s) {
  if (s.sys_errno == EFBIG && s.detail.empty()) s.detail = "the index file would pass 4 GiB";
  return s;
}

}  // namespace

BuildOrder::BuildOrder() = default;
BuildOrder::~BuildOrder() = default;
BuildOrder::BuildOrder(BuildOrder&&) noexcept = default;
BuildOrder& BuildOrder::operator=(BuildOrder&&) noexcept = default;

BuildOrder sort_for_build(std::string_view keys, int key_size,
                          std::span<const std::uint32_t> recnos, bool both_cores) {
  BuildOrder order;
  const auto size = static_cast<std::size_t>(key_size);
  if (key_size < 1 || keys.size() != recnos.size() * size) return order;
  order.data = std::make_unique<BuildOrder::Data>(sort_all(keys, size, recnos, both_cores));
  return order;
}

Status write_index(FileSystem& files, const std::filesystem::path& path,
                   std::string_view expression, int key_size, int decimals, std::string_view keys,
                   std::span<const std::uint32_t> recnos, const BuildOrder& order) {
  const int max = max_items_for(key_size);
  if (max == 0) {
    return build_failure(FailKind::kExpression, path,
                         "a key of " + std::to_string(key_size) + " bytes does not fit a page");
  }
  if (expression.size() >= kExpressionSize) {
    return build_failure(
        FailKind::kExpression, path,
        "the key expression is longer than " + std::to_string(kExpressionSize - 1) + " characters");
  }
  if (decimals < 0 || decimals > 0xFFFF) {
    return build_failure(FailKind::kExpression, path,
                         std::to_string(decimals) + " decimals for a key");
  }
  const auto size = static_cast<std::size_t>(key_size);
  if (keys.size() != recnos.size() * size) {
    return build_failure(FailKind::kExpression, path,
                         std::to_string(keys.size()) + " key bytes for " +
                             std::to_string(recnos.size()) + " keys of " +
                             std::to_string(key_size) + " bytes");
  }
  if (recnos.size() > 0xFFFFFFFFu) {
    return sys_failure(FailKind::kWrite, kBuild, path.filename().string(), EFBIG,
                       "the index file would pass 4 GiB");
  }
  if (std::find(recnos.begin(), recnos.end(), 0u) != recnos.end()) {
    return build_failure(FailKind::kExpression, path, "record number 0");
  }
  const Layout layout = layout_for(key_size, max);

  if (!order.data || order.data->count != recnos.size()) {
    return build_failure(FailKind::kExpression, path, "entries not sorted for this build");
  }
  const Ordered& ordered = *order.data;
  if (ordered.keys) {
    keys =
        std::string_view(reinterpret_cast<const char*>(ordered.keys.get()), ordered.count * size);
    recnos = std::span<const std::uint32_t>(ordered.recnos.get(), ordered.count);
  }
  const std::span<const Sorted> sorted(ordered.order.get(), ordered.count);

  // A new index is read back a page at a time through the mapping: its pages go past the
  // file cache.
  AtomicFile out(files, path, path.filename().string(), kBuild);
  if (Status s = out.begin(true); !s.ok()) return s;
  std::uint8_t header[kPageSize] = {};
  const auto header_bytes = [&] {
    return std::string_view(reinterpret_cast<const char*>(header), kPageSize);
  };
  if (Status s = out.append(header_bytes()); !s.ok()) return written(s);
  std::uint32_t root = 0;
  {
    const auto builder = std::make_unique<Builder>(layout, keys, recnos, sorted, out);
    if (Status s = builder->run(root); !s.ok()) {
      if (s.file.empty()) s.file = path.filename().string();
      return written(s);
    }
  }
  put16(header + kSignatureAt, kSignature);
  put16(header + kVersionAt, 1);
  put32(header + kRootAt, root);
  put32(header + kFreeAt, 0);
  put16(header + kItemSizeAt, static_cast<std::uint16_t>(layout.item_size));
  put16(header + kKeySizeAt, static_cast<std::uint16_t>(key_size));
  put16(header + kDecimalsAt, static_cast<std::uint16_t>(decimals));
  put16(header + kMaxAt, static_cast<std::uint16_t>(layout.max));
  put16(header + kHalfAt, static_cast<std::uint16_t>(layout.half));
  std::memcpy(header + kExpressionAt, expression.data(), expression.size());
  if (Status s = out.write_at_offset(0, header_bytes()); !s.ok()) return written(s);
  return written(out.commit());
}

}  // namespace kd::ntx

namespace kd {

Status NtxIndex::build(const std::filesystem::path& path, std::string_view expression, int key_size,
                       int decimals, std::vector<NtxEntry> entries) {
  if (ntx::max_items_for(key_size) == 0) {
    return ntx::build_failure(
        FailKind::kExpression, path,
        "a key of " + std::to_string(key_size) + " bytes does not fit a page");
  }
  const auto size = static_cast<std::size_t>(key_size);
  std::string keys(entries.size() * size, '\0');
  std::vector<std::uint32_t> recnos(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].key.size() != size) {
      return ntx::build_failure(FailKind::kExpression, path,
                                "a key of " + std::to_string(entries[i].key.size()) +
                                    " bytes for an index of " + std::to_string(key_size) +
                                    "-byte keys");
    }
    std::memcpy(keys.data() + i * size, entries[i].key.data(), size);
    recnos[i] = entries[i].recno;
  }
  std::vector<NtxEntry>().swap(entries);
  return build(path, expression, key_size, decimals, keys, recnos);
}

Status NtxIndex::build(const std::filesystem::path& path, std::string_view expression, int key_size,
                       int decimals, std::string_view keys, std::span<const std::uint32_t> recnos) {
  RealFileSystem files;
  const ntx::BuildOrder order = ntx::sort_for_build(keys, key_size, recnos, true);
  return ntx::write_index(files, path, expression, key_size, decimals, keys, recnos, order);
}

}  // namespace kd
