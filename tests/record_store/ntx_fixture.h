/*
 * Helpers the NTX tests share: whole files read and written as byte vectors, little-endian 16- and
 * 32-bit fields got and set at byte offsets, keys blank-padded to the stored size, and walks that
 * gather an index's entries through first/next or last/prev. The byte helpers go through
 * vector::at, so an offset past the end throws instead of reading past the buffer.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/ntx_index.h"
#include "testing/temp_dir.h"

// What the NTX index tests share: file bytes, little-endian fields, and walks that collect
// an index's entries.
namespace kd::ntx_test {

// The do/while(0) makes the macro one statement; ASSERT_TRUE returns from the enclosing function
// on failure, so it only fits functions returning void.
#define NTX_ASSERT_OK(expr)                                                           \
  do {                                                                                \
    const ::kd::Status ntx_status_ = (expr);                                          \
    ASSERT_TRUE(ntx_status_.ok()) << #expr << ": " << ntx_status_.operation << " / "  \
                                  << ntx_status_.file << " / " << ntx_status_.detail; \
  } while (0)

using Bytes = std::vector<std::uint8_t>;

// A missing file leaves the stream failed, so the iterators start at end and an empty vector comes
// back.
inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  // Truncating matters when damaged bytes are shorter than the old file: no stale tail remains.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline unsigned u16_at(const Bytes& b, std::size_t at) {
  // Low byte first: bytes 0x34 0x12 read as 0x1234.
  return unsigned{b.at(at)} | (unsigned{b.at(at + 1)} << 8);
}
inline std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | (std::uint32_t{b.at(at + 1)} << 8) |
         (std::uint32_t{b.at(at + 2)} << 16) | (std::uint32_t{b.at(at + 3)} << 24);
}
inline void put_u16(Bytes& b, std::size_t at, unsigned v) {
  // Only the low 16 bits of v are stored.
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// `text` blank-padded (or cut) to `size` bytes, as a character key is stored.
inline std::string padded(std::string_view text, int size) {
  // Cut first, then filled with spaces: padded("Cat", 5) gives "Cat  ".
  std::string key(text.substr(0, static_cast<std::size_t>(size)));
  key.resize(static_cast<std::size_t>(size), ' ');
  return key;
}

inline std::string describe(const NtxEntry& e) {
  return "(" + e.key + ", " + std::to_string(e.recno) + ")";
}

// Every entry, by first/next, and by last/prev (in reverse). A walk longer than `limit`
// steps fails the test rather than hang.
inline Status walk(NtxIndex& index, bool forward, std::vector<NtxEntry>& out,
                   std::size_t limit = 1'000'000) {
  out.clear();
  NtxCursor cur;
  Status s = forward ? index.first(cur) : index.last(cur);
  while (s.ok() && cur.valid()) {
    // Checked before each read, so a cycle among pages stops here with a test failure even though
    // s may still be ok.
    if (out.size() >= limit) {
      ADD_FAILURE() << "walk did not end";
      break;
    }
    NtxEntry e;
    s = index.entry(cur, e);
    if (!s.ok()) break;
    out.push_back(std::move(e));
    s = forward ? index.next(cur) : index.prev(cur);
  }
  return s;
}

inline std::unique_ptr<NtxIndex> open_index(const std::filesystem::path& path,
                                            std::string_view display = "TEST.NTX") {
  std::unique_ptr<NtxIndex> index;
  // The display name is what failures report as their file; on failure the test gets a recorded
  // failure and must check the returned pointer.
  const Status s = NtxIndex::open(path, display, index);
  EXPECT_TRUE(s.ok()) << s.detail;
  return index;
}

}  // namespace kd::ntx_test
