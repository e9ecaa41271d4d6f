#pragma once

#include <cstdint>

// The page-level pieces of the NTX format (the byte layout is atop ntx_index.cc):
// little-endian fields, the geometry of a page for a key size, and a read-only view of a
// page whose entry count, offsets table and left offsets have been checked.
namespace kd::ntx {

inline constexpr std::uint32_t kPageSize = 1024;

// Header page fields, by byte offset.
inline constexpr int kSignatureAt = 0;
inline constexpr int kVersionAt = 2;
inline constexpr int kRootAt = 4;
inline constexpr int kFreeAt = 8;
inline constexpr int kItemSizeAt = 12;
inline constexpr int kKeySizeAt = 14;
inline constexpr int kDecimalsAt = 16;
inline constexpr int kMaxAt = 18;
inline constexpr int kHalfAt = 20;
inline constexpr int kExpressionAt = 22;
inline constexpr int kExpressionSize = 256;  // NUL-terminated, so at most 255 characters
inline constexpr int kUniqueAt = 278;

inline constexpr std::uint16_t kSignature = 6;     // written
inline constexpr std::uint16_t kOldSignature = 3;  // read as well

// No valid index is deeper: every page but the root holds at least one entry, so a tree
// of 33 levels would need more pages than 32-bit offsets can address.
inline constexpr int kMaxDepth = 32;

inline std::uint16_t get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The geometry of the pages of one index.
struct Layout {
  int key_size = 0;
  int item_size = 0;  // key size + 8: left offset, record number, key
  int max = 0;        // entries a page holds
  int half = 0;       // max / 2: the fewest entries any page but the root keeps after a change
  // Where the item slots start: after n and the max + 1 offsets.
  int table_end() const { return 2 + 2 * (max + 1); }
};

// Whether `max` entries (and the rightmost pointer) of `item_size` fit one page with the
// count and the offsets table.
constexpr bool page_fits(int max, int item_size) {
  return max >= 0 && item_size > 0 && 2 + 2 * (max + 1) + (max + 1) * item_size <= 1024;
}

// The max this store writes for a key size: floor(1020 / (key size + 10)) - 1, lowered to
// an even number; 0 when a page cannot hold two entries of that size.
constexpr int max_items_for(int key_size) {
  if (key_size < 1) return 0;
  int max = 1020 / (key_size + 10) - 1;
  max -= max % 2;
  return max >= 2 ? max : 0;
}

constexpr Layout layout_for(int key_size, int max) {
  return Layout{key_size, key_size + 8, max, max / 2};
}

// A page in the mapped file that has passed the checks of NtxIndex::Impl::fetch: n <= max,
// every offset of entries 0..n points at a whole item inside the page after the table,
// and the left offsets agree with the page's level.
struct PageRef {
  const std::uint8_t* p = nullptr;
  int n = 0;

  const std::uint8_t* item(int i) const { return p + get16(p + 2 + 2 * i); }
  std::uint32_t left(int i) const { return get32(item(i)); }
  std::uint32_t recno(int i) const { return get32(item(i) + 4); }
  const std::uint8_t* key(int i) const { return item(i) + 8; }
};

}  // namespace kd::ntx
