// Damaged NTX files: each damage, made in a sound three-level index, must end as a
// kCorrupt failure naming the file, at open or at the first operation that reads the
// damaged bytes; never a crash, a hang or a wrong answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/record_store/ntx_index.h"
#include "tests/record_store/ntx_fixture.h"

namespace kd {
namespace {

using ntx_test::Bytes;
using ntx_test::padded;
using ntx_test::put_u16;
using ntx_test::put_u32;
using ntx_test::u16_at;
using ntx_test::u32_at;

constexpr int kKeySize = 45;   // max 16
constexpr int kEntries = 400;  // three levels: 24 leaves, two pages above them, the root

// Where things are in the sound file.
struct Tree {
  Bytes bytes;
  std::uint32_t root() const { return u32_at(bytes, 4); }
  // The file offset of item i of the page at `page`.
  std::size_t item(std::uint32_t page, int i) const {
    return page + u16_at(bytes, page + 2 + 2 * static_cast<std::size_t>(i));
  }
  std::uint32_t child(std::uint32_t page, int i) const { return u32_at(bytes, item(page, i)); }
  unsigned count(std::uint32_t page) const { return u16_at(bytes, page); }
};

struct Damage {
  const char* name;
  std::function<void(Tree&)> apply;
};

Bytes sound_file(const std::filesystem::path& path) {
  std::vector<NtxEntry> entries;
  for (int i = 0; i < kEntries; ++i) {
    entries.push_back({padded("NAME" + std::to_string(1000 + i % 250), kKeySize),
                       static_cast<std::uint32_t>(i + 1)});
  }
  EXPECT_TRUE(NtxIndex::build(path, "LASTNAME", kKeySize, 0, entries).ok());
  return ntx_test::read_bytes(path);
}

// Runs every operation over the opened file and gathers the failures.
std::vector<Status> exercise(NtxIndex& index) {
  std::vector<Status> out;
  std::vector<NtxEntry> seen;
  out.push_back(ntx_test::walk(index, true, seen, 2 * kEntries));
  out.push_back(ntx_test::walk(index, false, seen, 2 * kEntries));
  for (const char* prefix : {"", "NAME11", "NAME1249", "\xFF"}) {
    NtxCursor cur;
    bool found = false;
    out.push_back(index.seek(prefix, cur, found));
  }
  NtxCursor cur;
  out.push_back(index.find(padded("NAME1100", kKeySize), 101, cur));
  out.push_back(index.check());
  out.push_back(index.insert({padded("NAME1100", kKeySize), 9999}));
  out.push_back(index.remove({padded("NAME1001", kKeySize), 2}));
  out.push_back(index.check());
  return out;
}

TEST(NtxCorrupt, EveryDamageIsAClearFailureNamingTheFile) {
  const std::vector<Damage> damages = {
      {"bad signature", [](Tree& t) { put_u16(t.bytes, 0, 5); }},
      {"file shorter than its header", [](Tree& t) { t.bytes.resize(500); }},
      {"empty file", [](Tree& t) { t.bytes.clear(); }},
      {"truncated: the root is cut off", [](Tree& t) { t.bytes.resize(t.bytes.size() - 3000); }},
      {"truncated inside the root", [](Tree& t) { t.bytes.resize(t.bytes.size() - 100); }},
      {"root offset off a page boundary", [](Tree& t) { put_u32(t.bytes, 4, t.root() + 10); }},
      {"root offset is the header", [](Tree& t) { put_u32(t.bytes, 4, 0); }},
      {"root offset outside the file",
       [](Tree& t) { put_u32(t.bytes, 4, static_cast<std::uint32_t>(t.bytes.size())); }},
      {"key size 0",
       [](Tree& t) {
         put_u16(t.bytes, 14, 0);
         put_u16(t.bytes, 12, 8);
       }},
      {"key size that does not fit a page",
       [](Tree& t) {
         put_u16(t.bytes, 14, 400);
         put_u16(t.bytes, 12, 408);
       }},
      {"item size not key size + 8", [](Tree& t) { put_u16(t.bytes, 12, kKeySize + 9); }},
      {"max 0", [](Tree& t) { put_u16(t.bytes, 18, 0); }},
      {"max that does not fit a page", [](Tree& t) { put_u16(t.bytes, 18, 40); }},
      {"n above max in the root", [](Tree& t) { put_u16(t.bytes, t.root(), 17); }},
      {"n above max in a leaf",
       [](Tree& t) { put_u16(t.bytes, t.child(t.child(t.root(), 1), 2), 200); }},
      {"offset pointing past the page end", [](Tree& t) { put_u16(t.bytes, t.root() + 2, 1020); }},
      {"offset pointing into the offsets table",
       [](Tree& t) { put_u16(t.bytes, t.child(t.root(), 1) + 4, 6); }},
      {"the root points to itself",
       [](Tree& t) { put_u32(t.bytes, t.item(t.root(), 0), t.root()); }},
      {"a page below points back to the root",
       [](Tree& t) {
         const std::uint32_t mid = t.child(t.root(), 1);
         put_u32(t.bytes, t.item(mid, static_cast<int>(t.count(mid))), t.root());
       }},
      {"a child outside the file",
       [](Tree& t) {
         put_u32(t.bytes, t.item(t.root(), 1), static_cast<std::uint32_t>(t.bytes.size() + 4096));
       }},
      {"a child off a page boundary",
       [](Tree& t) { put_u32(t.bytes, t.item(t.root(), 1), t.child(t.root(), 1) + 3); }},
      {"a leaf where an interior page belongs",
       [](Tree& t) { put_u32(t.bytes, t.item(t.root(), 1), 1024); }},
      {"an interior page where a leaf belongs",
       [](Tree& t) {
         const std::uint32_t mid = t.child(t.root(), 1);
         put_u32(t.bytes, t.item(mid, 0), t.child(t.root(), 0));
       }},
      {"two pointers to one page",
       [](Tree& t) {
         const std::uint32_t mid = t.child(t.root(), 1);
         put_u32(t.bytes, t.item(mid, 1), t.child(mid, 0));
       }},
      {"a left offset in a leaf",
       [](Tree& t) {
         const std::uint32_t leaf = t.child(t.child(t.root(), 1), 3);
         put_u32(t.bytes, t.item(leaf, 2), 1024);
       }},
  };
  testing::TempDir dir;
  const Bytes sound = sound_file(dir / "SOUND.NTX");
  {
    const auto index = ntx_test::open_index(dir / "SOUND.NTX");
    ASSERT_NE(index, nullptr);
    NtxStats stats;
    NTX_ASSERT_OK(index->check(&stats));
    ASSERT_EQ(stats.height, 3);
    for (const Status& s : exercise(*index)) NTX_ASSERT_OK(s);
  }
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    Tree tree{sound};
    damage.apply(tree);
    const auto path = dir / "BAD.NTX";
    ntx_test::write_bytes(path, tree.bytes);
    std::unique_ptr<NtxIndex> index;
    std::vector<Status> results = {NtxIndex::open(path, "KD_BAD.NTX", index)};
    if (results[0].ok()) results = exercise(*index);
    bool corrupt = false;
    for (const Status& s : results) {
      if (s.ok()) continue;
      EXPECT_EQ(s.kind, FailKind::kCorrupt) << s.detail;
      EXPECT_EQ(s.file, "KD_BAD.NTX");
      EXPECT_FALSE(s.detail.empty());
      corrupt = true;
    }
    EXPECT_TRUE(corrupt) << "no failure reported";
  }
}

TEST(NtxCorrupt, AMissingFileIsAnOpenFailure) {
  testing::TempDir dir;
  std::unique_ptr<NtxIndex> index;
  const Status s = NtxIndex::open(dir / "NONE.NTX", "NONE.NTX", index);
  EXPECT_EQ(s.kind, FailKind::kOpen);
  EXPECT_EQ(s.file, "NONE.NTX");
  EXPECT_NE(s.sys_errno, 0);
  EXPECT_EQ(index, nullptr);
}

// A free list this store did not write (a link into the tree) is not trusted: the pages
// it names are left alone and new pages go at the end of the file.
TEST(NtxCorrupt, AFreeListIntoTheTreeIsNotUsed) {
  testing::TempDir dir;
  const auto path = dir / "FREE.NTX";
  Tree tree{sound_file(path)};
  put_u32(tree.bytes, 8, tree.child(tree.root(), 0));
  ntx_test::write_bytes(path, tree.bytes);
  const auto index = ntx_test::open_index(path);
  ASSERT_NE(index, nullptr);
  for (std::uint32_t r = 0; r < 200; ++r) {
    NTX_ASSERT_OK(index->insert({padded("NAME1100", kKeySize), 1000 + r}));
  }
  // check() reads the list as this store writes it: a tree page on it is a fault; with the
  // list dropped on first use, the tree itself is sound.
  NtxStats stats;
  NTX_ASSERT_OK(index->check(&stats));
  EXPECT_EQ(stats.entries, static_cast<std::uint64_t>(kEntries + 200));
  EXPECT_EQ(stats.free_pages, 0u);
}

}  // namespace
}  // namespace kd
