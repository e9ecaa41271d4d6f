// The NTX index against a plain ordered model of (key, record number) pairs: bulk build,
// walks both ways across page boundaries, prefix seeks, exact finds, and long runs of
// inserts and removes, after each of which the whole tree passes check() and holds
// exactly the model's entries. Every shape runs with small and large pages (max 2 to 50).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/record_store/ntx_index.h"
#include "tests/record_store/ntx_fixture.h"

namespace kd {
namespace {

using ntx_test::padded;
using Pair = std::pair<std::string, std::uint32_t>;  // std::string orders bytes unsigned

struct Shape {
  const char* name;
  int key_size;
  int entries;
  int distinct;  // distinct keys: far fewer than entries, so keys repeat across pages
};

class NtxModel : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    rng_.seed(20240611);
    size_ = GetParam().key_size;
    // Names that share beginnings, and bytes above 127 to show unsigned order.
    pool_ = {"SMITH",
             "SMITHERS",
             "SMYTHE",
             "JONES",
             "JONESY",
             "A",
             "AB",
             "\x8E"
             "BERG",
             "\x99"
             "STER",
             "\xFF"
             "Z",
             "WASHINGTON-LLOYD-ST.JOHN"};
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    while (static_cast<int>(pool_.size()) < GetParam().distinct) {
      std::string name;
      const int length = 2 + static_cast<int>(rng_() % 8);
      for (int i = 0; i < length; ++i) name += letters[rng_() % letters.size()];
      pool_.push_back(name);
    }
    for (std::string& name : pool_) name = padded(name, size_);
  }

  std::string random_key() { return pool_[rng_() % pool_.size()]; }

  // Builds from `n` records with random keys, record numbers 1..n.
  void build(int n) {
    std::vector<NtxEntry> entries;
    for (int r = 1; r <= n; ++r) {
      entries.push_back({random_key(), static_cast<std::uint32_t>(r)});
      add(entries.back());
    }
    NTX_ASSERT_OK(NtxIndex::build(path_, "UPPER(LASTNAME)", size_, 0, entries));
    index_ = ntx_test::open_index(path_);
    ASSERT_NE(index_, nullptr);
  }

  void add(const NtxEntry& e) {
    model_.insert({e.key, e.recno});
    if (e.recno >= key_of_.size()) key_of_.resize(e.recno + 1);
    key_of_[e.recno] = e.key;
    live_.push_back(e.recno);
  }

  // A record still in the model, taken out of it.
  NtxEntry take_random() {
    const std::size_t at = rng_() % live_.size();
    const std::uint32_t recno = live_[at];
    live_[at] = live_.back();
    live_.pop_back();
    model_.erase({key_of_[recno], recno});
    return {key_of_[recno], recno};
  }

  std::vector<Pair> sorted_model() const { return {model_.begin(), model_.end()}; }

  // The whole tree is sound and holds exactly the model, walked either way.
  void expect_agrees() {
    NtxStats stats;
    NTX_ASSERT_OK(index_->check(&stats));
    ASSERT_EQ(stats.entries, model_.size());
    const std::vector<Pair> want = sorted_model();
    for (const bool forward : {true, false}) {
      std::vector<NtxEntry> got;
      NTX_ASSERT_OK(ntx_test::walk(*index_, forward, got));
      ASSERT_EQ(got.size(), want.size()) << (forward ? "forward" : "backward");
      for (std::size_t i = 0; i < got.size(); ++i) {
        const Pair& w = forward ? want[i] : want[want.size() - 1 - i];
        ASSERT_EQ(Pair(got[i].key, got[i].recno), w)
            << (forward ? "forward" : "backward") << " at " << i;
      }
    }
  }

  testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "MODEL.NTX";
  std::mt19937 rng_;
  int size_ = 0;
  std::vector<std::string> pool_;
  std::set<Pair> model_;
  std::vector<std::string> key_of_;  // by record number
  std::vector<std::uint32_t> live_;  // record numbers in the model
  std::unique_ptr<NtxIndex> index_;
};

TEST_P(NtxModel, BuildHoldsEveryEntryInOrderBothWays) {
  for (const int n : {0, 1, 2, GetParam().entries}) {
    SCOPED_TRACE(n);
    model_.clear();
    build(n);
    expect_agrees();
  }
}

// From every entry, one step back and one forward again lands on the same entry: next and
// prev agree at every page boundary and at interior entries.
TEST_P(NtxModel, NextAndPrevRetraceEachOtherEverywhere) {
  build(GetParam().entries);
  const std::vector<Pair> want = sorted_model();
  NtxCursor cur;
  NTX_ASSERT_OK(index_->first(cur));
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_TRUE(cur.valid()) << i;
    NtxEntry e;
    NTX_ASSERT_OK(index_->prev(cur));
    if (i == 0) {
      ASSERT_FALSE(cur.valid());
      NTX_ASSERT_OK(index_->first(cur));
    } else {
      NTX_ASSERT_OK(index_->entry(cur, e));
      ASSERT_EQ(Pair(e.key, e.recno), want[i - 1]);
      NTX_ASSERT_OK(index_->next(cur));
    }
    NTX_ASSERT_OK(index_->entry(cur, e));
    ASSERT_EQ(Pair(e.key, e.recno), want[i]) << i;
    NTX_ASSERT_OK(index_->next(cur));
  }
  EXPECT_FALSE(cur.valid());
}

TEST_P(NtxModel, PrefixSeeksFindTheFirstEntryNotBelowThePrefix) {
  build(GetParam().entries);
  const std::vector<Pair> want = sorted_model();
  std::vector<std::string> prefixes = {"",         "S",      "SM",   "SMITH", "SMITHE",
                                       "SMITHZ",   "JONES",  "\x01", "\x8E",  "\xFF",
                                       "\xFF\xFF", "ZZZZZZ", "B",    "AB"};
  for (const std::string& key : pool_) {
    prefixes.push_back(key);                        // the whole key
    prefixes.push_back(key + "TAIL");               // longer than the key
    prefixes.push_back(key.substr(0, 3));           // a beginning
    prefixes.push_back(key.substr(0, 2) + "\x7F");  // between keys
  }
  for (const std::string& prefix : prefixes) {
    SCOPED_TRACE("prefix \"" + prefix + "\"");
    const std::size_t length = std::min(prefix.size(), static_cast<std::size_t>(size_));
    const auto expected = std::partition_point(want.begin(), want.end(), [&](const Pair& p) {
      return p.first.compare(0, length, prefix, 0, length) < 0;
    });
    NtxCursor cur;
    bool found = true;
    NTX_ASSERT_OK(index_->seek(prefix, cur, found));
    if (expected == want.end()) {
      EXPECT_FALSE(cur.valid());
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(cur.valid());
    NtxEntry e;
    NTX_ASSERT_OK(index_->entry(cur, e));
    EXPECT_EQ(Pair(e.key, e.recno), *expected);
    EXPECT_EQ(found, expected->first.compare(0, length, prefix, 0, length) == 0);
    // The cursor found by a seek walks on like any other.
    const auto after = std::next(expected);
    NTX_ASSERT_OK(index_->next(cur));
    ASSERT_EQ(cur.valid(), after != want.end());
    if (cur.valid()) {
      NTX_ASSERT_OK(index_->entry(cur, e));
      EXPECT_EQ(Pair(e.key, e.recno), *after);
    }
  }
}

TEST_P(NtxModel, FindStandsOnTheExactPair) {
  build(GetParam().entries);
  const std::vector<Pair> want = sorted_model();
  for (std::size_t i = 0; i < want.size(); i += 7) {
    NtxCursor cur;
    NTX_ASSERT_OK(index_->find(want[i].first, want[i].second, cur));
    ASSERT_TRUE(cur.valid());
    NtxEntry e;
    NTX_ASSERT_OK(index_->entry(cur, e));
    EXPECT_EQ(Pair(e.key, e.recno), want[i]);
    // The same record number under another key is not there.
    const std::string other = want[i].first == pool_[0] ? pool_[1] : pool_[0];
    NTX_ASSERT_OK(index_->find(other, want[i].second, cur));
    EXPECT_FALSE(cur.valid());
  }
}

// The store's changes: a record's key moves (remove + insert), records are appended and
// removed; inserting a pair already present or removing an absent one changes nothing.
TEST_P(NtxModel, ChangesKeepTheTreeSoundAndTheEntriesRight) {
  const int n = GetParam().entries;
  build(n);
  std::uint32_t next_recno = static_cast<std::uint32_t>(n) + 1;
  const int rounds = 2 * n;
  for (int round = 1; round <= rounds; ++round) {
    const auto kind = rng_() % 20;
    if (kind < 8 && !live_.empty()) {  // a key moves
      NtxEntry e = take_random();
      NTX_ASSERT_OK(index_->remove(e));
      e.key = random_key();
      NTX_ASSERT_OK(index_->insert(e));
      add(e);
    } else if (kind < 13) {  // an appended record
      const NtxEntry e{random_key(), next_recno++};
      NTX_ASSERT_OK(index_->insert(e));
      add(e);
    } else if (kind < 18 && !live_.empty()) {  // a record leaves
      NTX_ASSERT_OK(index_->remove(take_random()));
    } else if (kind == 18 && !live_.empty()) {  // already present
      const std::uint32_t recno = live_[rng_() % live_.size()];
      NTX_ASSERT_OK(index_->insert({key_of_[recno], recno}));
    } else {  // absent
      NTX_ASSERT_OK(index_->remove({random_key(), next_recno + 5}));
    }
    if (round % (rounds / 8) == 0) {
      SCOPED_TRACE(round);
      expect_agrees();
    }
  }
  expect_agrees();
  // Everything was written through: a fresh open sees the same.
  index_.reset();
  index_ = ntx_test::open_index(path_);
  expect_agrees();
}

// Leaves emptied one by one, at the start, the middle and the end, and the root's own
// entries: borrowing and merging carry the tree through.
TEST_P(NtxModel, RemovingEveryEntryOfAPage) {
  build(GetParam().entries);
  NtxStats stats;
  NTX_ASSERT_OK(index_->check(&stats));
  const std::vector<Pair> want = sorted_model();
  for (const double where : {0.0, 0.5, 0.999, -1.0}) {
    SCOPED_TRACE(where);
    NtxCursor cur;
    if (where < 0) {
      NTX_ASSERT_OK(index_->first(cur));
      while (cur.valid() && cur.path.size() != 1) NTX_ASSERT_OK(index_->next(cur));
    } else {
      const Pair p = sorted_model()[static_cast<std::size_t>(where * double(model_.size() - 1))];
      NTX_ASSERT_OK(index_->find(p.first, p.second, cur));
      // Down to a leaf, if the pair stands in an interior page.
      while (cur.valid() && static_cast<int>(cur.path.size()) < stats.height) {
        NTX_ASSERT_OK(index_->next(cur));
      }
    }
    ASSERT_TRUE(cur.valid());
    const std::uint32_t page = cur.path.back().page;
    // Every entry of that page, read with the walk from the page's first entry.
    std::vector<NtxEntry> in_page;
    NTX_ASSERT_OK(index_->first(cur));
    while (cur.valid()) {
      if (cur.path.back().page == page) {
        NtxEntry e;
        NTX_ASSERT_OK(index_->entry(cur, e));
        in_page.push_back(e);
      }
      NTX_ASSERT_OK(index_->next(cur));
    }
    ASSERT_FALSE(in_page.empty());
    for (const NtxEntry& e : in_page) {
      NTX_ASSERT_OK(index_->remove(e));
      model_.erase({e.key, e.recno});
    }
    expect_agrees();
    NTX_ASSERT_OK(index_->check(&stats));
  }
  EXPECT_LT(model_.size(), want.size());
}

TEST_P(NtxModel, EmptiedAndRefilledReusingFreedPages) {
  build(GetParam().entries);
  NtxStats full;
  NTX_ASSERT_OK(index_->check(&full));
  const auto size_before = std::filesystem::file_size(path_);
  int removed = 0;
  while (!live_.empty()) {
    NTX_ASSERT_OK(index_->remove(take_random()));
    if (++removed % (GetParam().entries / 5) == 0) expect_agrees();
  }
  expect_agrees();
  NtxStats empty;
  NTX_ASSERT_OK(index_->check(&empty));
  EXPECT_EQ(empty.entries, 0u);
  EXPECT_EQ(empty.height, 1);
  EXPECT_EQ(empty.pages, 1u);
  EXPECT_EQ(empty.free_pages, full.pages - 1);
  NtxCursor cur;
  bool found = true;
  NTX_ASSERT_OK(index_->seek("", cur, found));
  EXPECT_FALSE(cur.valid());
  EXPECT_FALSE(found);
  NTX_ASSERT_OK(index_->last(cur));
  EXPECT_FALSE(cur.valid());

  // A third as many entries again fit in the freed pages: the file does not grow.
  std::uint32_t recno = 1;
  for (int i = 0; i < GetParam().entries / 3; ++i) {
    const NtxEntry e{random_key(), recno++};
    NTX_ASSERT_OK(index_->insert(e));
    add(e);
  }
  expect_agrees();
  EXPECT_EQ(std::filesystem::file_size(path_), size_before);
}

TEST_P(NtxModel, ClearLeavesAnEmptyIndexThatTakesEntries) {
  build(GetParam().entries);
  NTX_ASSERT_OK(index_->clear());
  model_.clear();
  live_.clear();
  EXPECT_EQ(std::filesystem::file_size(path_), 2048u);
  EXPECT_EQ(index_->expression(), "UPPER(LASTNAME)");
  EXPECT_EQ(index_->key_size(), size_);
  for (std::uint32_t r = 1; r <= 50; ++r) {
    const NtxEntry e{random_key(), r};
    NTX_ASSERT_OK(index_->insert(e));
    add(e);
  }
  expect_agrees();
}

INSTANTIATE_TEST_SUITE_P(
    PageSizes, NtxModel,
    ::testing::Values(Shape{"Key10Max50", 10, 4000, 60}, Shape{"Key45Max16", 45, 3000, 40},
                      Shape{"Key120Max6", 120, 1500, 30}, Shape{"Key330Max2", 330, 600, 12}),
    [](const ::testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

// Builds large enough to be sorted in two halves side by side and merged: many repeated
// keys, ties past the first eight bytes, and an odd count so the halves differ.
class NtxLargeBuild : public NtxModel {};

TEST_P(NtxLargeBuild, BuildHoldsEveryEntryInOrderBothWays) {
  build(GetParam().entries);
  expect_agrees();
}

INSTANTIATE_TEST_SUITE_P(Halves, NtxLargeBuild,
                         ::testing::Values(Shape{"Key12", 12, 150'001, 3000},
                                           Shape{"Key45", 45, 90'000, 200}),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                           return std::string(shape.param.name);
                         });

}  // namespace
}  // namespace kd
