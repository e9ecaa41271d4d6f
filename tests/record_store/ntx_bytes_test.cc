// NTX files byte by byte: what build() writes (header, pages, the empty index, page
// geometry for each key size, the shape of a bulk-built tree) and files written by hand
// from the layout, with their offsets tables permuted, read and changed correctly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

constexpr std::size_t kPage = 1024;

struct Item {
  std::uint32_t left;
  std::uint32_t recno;
  std::string key;
};

// A page of `max` slots holding `items` (the last one the rightmost pointer) where entry
// i goes into slot order[i]; slots are filled in after the offsets table.
Bytes page_bytes(int max, int key_size, const std::vector<Item>& items,
                 const std::vector<int>& order) {
  Bytes page(kPage, 0);
  const std::size_t table_end = 2 + 2 * static_cast<std::size_t>(max + 1);
  const std::size_t item_size = static_cast<std::size_t>(key_size) + 8;
  put_u16(page, 0, static_cast<unsigned>(items.size() - 1));
  for (int slot = 0; slot <= max; ++slot) {
    put_u16(page, 2 + 2 * static_cast<std::size_t>(slot),
            static_cast<unsigned>(table_end + static_cast<std::size_t>(slot) * item_size));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t at = table_end + static_cast<std::size_t>(order[i]) * item_size;
    put_u16(page, 2 + 2 * i, static_cast<unsigned>(at));
    put_u32(page, at, items[i].left);
    put_u32(page, at + 4, items[i].recno);
    std::memcpy(page.data() + at + 8, items[i].key.data(), items[i].key.size());
  }
  // Slots that no entry took keep the table's other offsets, each once.
  std::vector<int> unused;
  for (int slot = 0; slot <= max; ++slot) {
    if (std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(items.size()), slot) ==
        order.begin() + static_cast<std::ptrdiff_t>(items.size())) {
      unused.push_back(slot);
    }
  }
  for (std::size_t i = items.size(); i <= static_cast<std::size_t>(max); ++i) {
    put_u16(page, 2 + 2 * i,
            static_cast<unsigned>(table_end +
                                  static_cast<std::size_t>(unused[i - items.size()]) * item_size));
  }
  return page;
}

Bytes header_bytes(unsigned signature, std::uint32_t root, int key_size, int max,
                   std::string_view expression) {
  Bytes h(kPage, 0);
  put_u16(h, 0, signature);
  put_u16(h, 2, 1);
  put_u32(h, 4, root);
  put_u16(h, 12, static_cast<unsigned>(key_size + 8));
  put_u16(h, 14, static_cast<unsigned>(key_size));
  put_u16(h, 18, static_cast<unsigned>(max));
  put_u16(h, 20, static_cast<unsigned>(max / 2));
  std::memcpy(h.data() + 22, expression.data(), expression.size());
  return h;
}

void append(Bytes& file, const Bytes& page) { file.insert(file.end(), page.begin(), page.end()); }

std::vector<std::string> keys_of(const std::vector<NtxEntry>& entries) {
  std::vector<std::string> keys;
  for (const NtxEntry& e : entries) keys.push_back(e.key + "#" + std::to_string(e.recno));
  return keys;
}

TEST(NtxBytes, BuiltFileIsHeaderAndOneLeafByteForByte) {
  testing::TempDir dir;
  const auto path = dir / "KD_LNAME.NTX";
  const std::string expression = "UPPER(LASTNAME)+FIRSTNAME";
  NTX_ASSERT_OK(
      NtxIndex::build(path, expression, 10, 0,
                      {{padded("Cat", 10), 3}, {padded("ant", 10), 1}, {padded("Bee", 10), 2}}));
  // Key size 10: item size 18, max floor(1020 / 20) - 1 = 50, half 25.
  Bytes want = header_bytes(6, 1024, 10, 50, expression);
  // Unsigned byte order: 'B' 0x42 < 'C' 0x43 < 'a' 0x61; slot i holds entry i.
  append(want, page_bytes(50, 10,
                          {{0, 2, padded("Bee", 10)},
                           {0, 3, padded("Cat", 10)},
                           {0, 1, padded("ant", 10)},
                           {0, 0, ""}},
                          {0, 1, 2, 3}));
  EXPECT_EQ(ntx_test::read_bytes(path), want);
}

TEST(NtxBytes, EmptyIndexIsARootLeafWithNoEntries) {
  testing::TempDir dir;
  const auto path = dir / "EMPTY.NTX";
  NTX_ASSERT_OK(NtxIndex::build(path, "COMMON", 7, 0, std::vector<NtxEntry>{}));
  // Key size 7: max floor(1020 / 17) - 1 = 59, lowered to 58.
  Bytes want = header_bytes(6, 1024, 7, 58, "COMMON");
  append(want, page_bytes(58, 7, {{0, 0, ""}}, {0}));
  EXPECT_EQ(ntx_test::read_bytes(path), want);
}

TEST(NtxBytes, PageGeometryFollowsTheKeySize) {
  struct Case {
    int key_size;
    int max;  // floor(1020 / (key size + 10)) - 1, lowered to even
  };
  for (const Case c : {Case{1, 90}, Case{8, 54}, Case{10, 50}, Case{45, 16}, Case{47, 16},
                       Case{100, 8}, Case{250, 2}, Case{330, 2}}) {
    SCOPED_TRACE(c.key_size);
    testing::TempDir dir;
    NTX_ASSERT_OK(NtxIndex::build(dir / "G.NTX", "K", c.key_size, 0, std::vector<NtxEntry>{}));
    const Bytes b = ntx_test::read_bytes(dir / "G.NTX");
    EXPECT_EQ(u16_at(b, 12), static_cast<unsigned>(c.key_size + 8));
    EXPECT_EQ(u16_at(b, 14), static_cast<unsigned>(c.key_size));
    EXPECT_EQ(u16_at(b, 18), static_cast<unsigned>(c.max));
    EXPECT_EQ(u16_at(b, 20), static_cast<unsigned>(c.max / 2));
  }
  // Keys too wide for two entries a page, or no key at all, are refused.
  for (const int key_size : {0, 331, 1000}) {
    testing::TempDir dir;
    const Status s = NtxIndex::build(dir / "G.NTX", "K", key_size, 0, std::vector<NtxEntry>{});
    EXPECT_EQ(s.kind, FailKind::kExpression) << key_size;
    EXPECT_FALSE(std::filesystem::exists(dir / "G.NTX"));
  }
}

TEST(NtxBytes, HeaderKeepsDecimalsAndRefusesOverlongExpressions) {
  testing::TempDir dir;
  NTX_ASSERT_OK(NtxIndex::build(dir / "N.NTX", "AMOUNT", 9, 2, std::vector<NtxEntry>{}));
  EXPECT_EQ(u16_at(ntx_test::read_bytes(dir / "N.NTX"), 16), 2u);
  const std::string longest(255, 'X');
  NTX_ASSERT_OK(NtxIndex::build(dir / "L.NTX", longest, 9, 0, std::vector<NtxEntry>{}));
  const auto index = ntx_test::open_index(dir / "L.NTX");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->expression(), longest);
  EXPECT_EQ(NtxIndex::build(dir / "M.NTX", longest + "X", 9, 0, std::vector<NtxEntry>{}).kind,
            FailKind::kExpression);
}

// Bulk builds of every size up to a few levels: leaves filled in order, the last two
// pages of a level shared out so that none but the root is under half, pages written in
// order with the root last.
TEST(NtxBytes, BulkBuildFillsPagesInOrderWithTheRootLast) {
  testing::TempDir dir;
  const auto path = dir / "B.NTX";
  std::vector<int> sizes;
  for (int n = 0; n <= 60; ++n) sizes.push_back(n);  // one and two levels, every size
  for (int n = 61; n <= 420; n += 17) sizes.push_back(n);
  for (const int n : {288, 289, 290, 305, 306, 307}) sizes.push_back(n);  // to three levels
  for (const int n : sizes) {
    SCOPED_TRACE(n);
    std::vector<NtxEntry> entries;
    for (int i = 0; i < n; ++i) {
      entries.push_back({padded("K" + std::to_string(100000 + (i * 7919) % 1000), 45),
                         static_cast<std::uint32_t>(i + 1)});
    }
    std::vector<std::string> want = keys_of(entries);
    std::sort(want.begin(), want.end());
    NTX_ASSERT_OK(NtxIndex::build(path, "K", 45, 0, entries));
    const Bytes b = ntx_test::read_bytes(path);
    ASSERT_EQ(b.size() % kPage, 0u);
    EXPECT_EQ(u32_at(b, 4), b.size() - kPage) << "root is the last page";
    const auto index = ntx_test::open_index(path);
    ASSERT_NE(index, nullptr);
    NtxStats stats;
    NTX_ASSERT_OK(index->check(&stats));
    EXPECT_EQ(stats.pages, b.size() / kPage - 1);
    EXPECT_EQ(stats.entries, static_cast<std::uint64_t>(n));
    std::vector<NtxEntry> got;
    NTX_ASSERT_OK(ntx_test::walk(*index, true, got));
    ASSERT_EQ(keys_of(got), want);
  }
}

TEST(NtxBytes, BulkBuildShapes) {
  struct Case {
    int n;
    std::vector<unsigned> counts;  // entries of the pages in file order (max 16)
  };
  const std::vector<Case> cases = {
      {16, {16}},             // one full leaf is the root
      {17, {8, 8, 1}},        // a full leaf and an empty one share out: 8 + separator + 8
      {33, {16, 16, 1}},      // two full leaves
      {34, {16, 8, 8, 2}},    // the third leaf would be empty: the last two share
      {40, {16, 11, 11, 2}},  // 6 left for the last: 22 shared out
      {41, {16, 11, 12, 2}},
      {42, {16, 16, 8, 2}},  // the last is half full: left as it is
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<NtxEntry> entries;
    for (int i = 0; i < c.n; ++i) {
      entries.push_back(
          {padded("N" + std::to_string(1000 + i), 45), static_cast<std::uint32_t>(i + 1)});
    }
    NTX_ASSERT_OK(NtxIndex::build(dir / "S.NTX", "K", 45, 0, entries));
    const Bytes b = ntx_test::read_bytes(dir / "S.NTX");
    std::vector<unsigned> counts;
    for (std::size_t page = kPage; page < b.size(); page += kPage)
      counts.push_back(u16_at(b, page));
    EXPECT_EQ(counts, c.counts);
  }
  // 17 entries: the separator going up is the ninth entry, a real entry of the root.
  std::vector<NtxEntry> entries;
  for (int i = 0; i < 17; ++i) {
    entries.push_back(
        {padded("N" + std::to_string(1000 + i), 45), static_cast<std::uint32_t>(i + 1)});
  }
  NTX_ASSERT_OK(NtxIndex::build(dir / "S.NTX", "K", 45, 0, entries));
  const Bytes two = ntx_test::read_bytes(dir / "S.NTX");
  const std::size_t root = 3 * kPage;
  const std::size_t sep = root + u16_at(two, root + 2);
  EXPECT_EQ(u32_at(two, sep), 1024u);   // left: the first leaf
  EXPECT_EQ(u32_at(two, sep + 4), 9u);  // the ninth entry
  EXPECT_EQ(std::string(two.begin() + static_cast<std::ptrdiff_t>(sep + 8),
                        two.begin() + static_cast<std::ptrdiff_t>(sep + 8 + 45)),
            padded("N1008", 45));
  const std::size_t rightmost = root + u16_at(two, root + 4);
  EXPECT_EQ(u32_at(two, rightmost), 2048u);  // the rightmost pointer: the second leaf
}

TEST(NtxBytes, VersionCountsEachChange) {
  testing::TempDir dir;
  const auto path = dir / "V.NTX";
  NTX_ASSERT_OK(NtxIndex::build(path, "K", 5, 0, {{"AAAAA", 1}}));
  EXPECT_EQ(u16_at(ntx_test::read_bytes(path), 2), 1u);
  const auto index = ntx_test::open_index(path);
  ASSERT_NE(index, nullptr);
  NTX_ASSERT_OK(index->insert({"BBBBB", 2}));
  NTX_ASSERT_OK(index->insert({"CCCCC", 3}));
  NTX_ASSERT_OK(index->remove({"AAAAA", 1}));
  EXPECT_EQ(u16_at(ntx_test::read_bytes(path), 2), 4u);
  // Nothing to do is no change.
  NTX_ASSERT_OK(index->insert({"BBBBB", 2}));
  NTX_ASSERT_OK(index->remove({"AAAAA", 1}));
  EXPECT_EQ(u16_at(ntx_test::read_bytes(path), 2), 4u);
}

// Written by hand: an old signature (3), a small max from the header (4), and entries
// whose slots are not in entry order.
TEST(NtxBytes, HandWrittenLeafIsReadInOffsetsTableOrder) {
  testing::TempDir dir;
  const auto path = dir / "HAND.NTX";
  Bytes file = header_bytes(3, 1024, 4, 4, "NAME");
  append(file, page_bytes(4, 4, {{0, 1, "ANT "}, {0, 2, "BEE "}, {0, 3, "CAT "}, {0, 0, ""}},
                          {3, 0, 4, 1}));
  ntx_test::write_bytes(path, file);
  const auto index = ntx_test::open_index(path);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->expression(), "NAME");
  EXPECT_EQ(index->key_size(), 4);
  std::vector<NtxEntry> got;
  NTX_ASSERT_OK(ntx_test::walk(*index, true, got));
  EXPECT_EQ(keys_of(got), (std::vector<std::string>{"ANT #1", "BEE #2", "CAT #3"}));
  NTX_ASSERT_OK(ntx_test::walk(*index, false, got));
  EXPECT_EQ(keys_of(got), (std::vector<std::string>{"CAT #3", "BEE #2", "ANT #1"}));
  NtxCursor cur;
  bool found = false;
  NTX_ASSERT_OK(index->seek("B", cur, found));
  NtxEntry e;
  NTX_ASSERT_OK(index->entry(cur, e));
  EXPECT_TRUE(found);
  EXPECT_EQ(e.recno, 2u);
  NTX_ASSERT_OK(index->check());
}

// Two levels, the root in the middle of the file, every offsets table permuted:
//   root (2048): left 3072 | DOG 4 | rightmost 1024
//   3072: ANT 1, BEE 2, CAT 3      1024: EMU 5, FOX 6
class NtxHandTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes file = header_bytes(6, 2048, 4, 4, "NAME");
    append(file, page_bytes(4, 4, {{0, 5, "EMU "}, {0, 6, "FOX "}, {0, 0, ""}}, {4, 2, 0}));
    append(file, page_bytes(4, 4, {{3072, 4, "DOG "}, {1024, 0, ""}}, {2, 1}));
    append(file, page_bytes(4, 4, {{0, 1, "ANT "}, {0, 2, "BEE "}, {0, 3, "CAT "}, {0, 0, ""}},
                            {1, 4, 0, 2}));
    ntx_test::write_bytes(path_, file);
    index_ = ntx_test::open_index(path_);
    ASSERT_NE(index_, nullptr);
  }

  std::string seek(std::string_view prefix, bool& found) {
    NtxCursor cur;
    EXPECT_TRUE(index_->seek(prefix, cur, found).ok());
    if (!cur.valid()) return "none";
    NtxEntry e;
    EXPECT_TRUE(index_->entry(cur, e).ok());
    return e.key;
  }

  testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "TREE.NTX";
  std::unique_ptr<NtxIndex> index_;
};

TEST_F(NtxHandTree, WalksInOrderThroughTheInteriorEntry) {
  const std::vector<std::string> want = {"ANT #1", "BEE #2", "CAT #3",
                                         "DOG #4", "EMU #5", "FOX #6"};
  std::vector<NtxEntry> got;
  NTX_ASSERT_OK(ntx_test::walk(*index_, true, got));
  EXPECT_EQ(keys_of(got), want);
  NTX_ASSERT_OK(ntx_test::walk(*index_, false, got));
  EXPECT_EQ(keys_of(got), std::vector<std::string>(want.rbegin(), want.rend()));
}

TEST_F(NtxHandTree, SeeksMayEndOnTheInteriorEntry) {
  struct Case {
    const char* prefix;
    const char* key;
    bool found;
  };
  for (const Case c : {Case{"D", "DOG ", true}, Case{"CZ", "DOG ", false}, Case{"C", "CAT ", true},
                       Case{"E", "EMU ", true}, Case{"DOG  AND MORE", "DOG ", true},
                       Case{"", "ANT ", true}, Case{"G", "none", false}}) {
    bool found = !c.found;
    EXPECT_EQ(seek(c.prefix, found), c.key) << c.prefix;
    EXPECT_EQ(found, c.found) << c.prefix;
  }
}

TEST_F(NtxHandTree, ChangesToAPermutedFileKeepItSound) {
  for (const auto& [key, recno] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"COW ", 7}, {"CUB ", 8}, {"BAT ", 9}, {"ELK ", 10}}) {
    NTX_ASSERT_OK(index_->insert({key, recno}));
    NTX_ASSERT_OK(index_->check());
  }
  NTX_ASSERT_OK(index_->remove({"DOG ", 4}));
  NTX_ASSERT_OK(index_->check());
  std::vector<NtxEntry> got;
  NTX_ASSERT_OK(ntx_test::walk(*index_, true, got));
  EXPECT_EQ(keys_of(got),
            (std::vector<std::string>{"ANT #1", "BAT #9", "BEE #2", "CAT #3", "COW #7", "CUB #8",
                                      "ELK #10", "EMU #5", "FOX #6"}));
  EXPECT_EQ(u16_at(ntx_test::read_bytes(path_), 0), 6u) << "the signature stays";
}

}  // namespace
}  // namespace kd
