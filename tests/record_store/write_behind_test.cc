// Appended records held back and written in blocks, and the pack that renumbers a field
// as it copies the records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/record_store/number_text.h"
#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

// Reads a 4-byte little-endian count; at offset 4 this is the header's record count.
std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// NAME C(200), N N(6): 207-byte records, so a few thousand appends pass more than one
// write block.
class WriteBehindTest : public ::testing::Test {
 protected:
  // 12,000 records of 207 bytes, about 2.5 MB, so they pass more than one write block.
  static constexpr std::uint32_t kRecords = 12'000;
  // The 32-byte file header, two 32-byte field descriptors and the 0x0D terminator: 97 bytes.
  static constexpr std::size_t kHeader = 32 + 2 * 32 + 1;
  static constexpr std::size_t kLength = 1 + 200 + 6;

  void SetUp() override {
    store_.create_table("T.DBF", {{"NAME", 'C', 200, 0}, {"N", 'N', 6, 0}});
    store_.open_table("T.DBF");
  }

  // Numbering restarts at 1 on each call. After append(300), append(2) and append(5), record 307
  // therefore holds "name 5".
  void append(std::uint32_t count) {
    for (std::uint32_t r = 1; r <= count; ++r) {
      store_.append_blank();
      store_.replace("NAME", "name " + std::to_string(r));
      store_.replace("N", static_cast<double>(r));
    }
  }

  // Every record the header counts is whole on disk and holds what was appended.
  void expect_counted_records_intact() {
    const std::string bytes = test::read_bytes(dir_ / "T.DBF");
    const std::uint32_t counted = le32(bytes, 4);
    // The file must hold at least every record the header counts, even while later ones are still
    // held in memory.
    ASSERT_GE(bytes.size(), kHeader + counted * kLength);
    // Samples records 1, 998, 1995 and so on. The trailing blank in "name r " keeps "name 1" from
    // matching "name 12".
    for (std::uint32_t r = 1; r <= counted; r += 997) {
      const std::string rec = bytes.substr(kHeader + (r - 1) * kLength, kLength);
      EXPECT_EQ(rec.substr(1, 200).find("name " + std::to_string(r) + " "), 0u) << r;
    }
  }

  testing::TempDir dir_;
  RecordStore store_{dir_.path()};
};

TEST_F(WriteBehindTest, HeldRecordsReadBackAndReachTheFileWhole) {
  append(kRecords);
  expect_counted_records_intact();
  EXPECT_EQ(store_.reccount(), kRecords);
  // Records on disk and records still held, in any order of visits.
  for (std::uint32_t r : {kRecords, 1u, kRecords / 2, kRecords - 1, 2u}) {
    store_.go_to(r);
    EXPECT_EQ(store_.number("N"), r);
  }
  // A change to a record still held, then the flush.
  store_.go_to(kRecords - 1);
  store_.replace("NAME", "changed");
  store_.go_to(1);
  store_.flush();
  const std::string bytes = test::read_bytes(dir_ / "T.DBF");
  EXPECT_EQ(le32(bytes, 4), kRecords);
  // After flush the file holds exactly kRecords records plus the 0x1A end mark.
  ASSERT_EQ(bytes.size(), kHeader + kRecords * kLength + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  // Record kRecords-1 starts at kHeader + (kRecords-2)*kLength; the +1 skips its deletion byte.
  EXPECT_EQ(bytes.substr(kHeader + (kRecords - 2) * kLength + 1, 8), "changed ");
  expect_counted_records_intact();
}

TEST_F(WriteBehindTest, IndexBuildAndTheOtherAreaSeeHeldRecords) {
  append(300);
  // The index build must read the records still held, or seeking 300 would not find record 300.
  store_.build_index("N", "T.NTX");
  store_.seek(300.0);
  EXPECT_TRUE(store_.found());
  EXPECT_EQ(store_.recno(), 300u);
  // With an index open each appended record is on disk before its key.
  append(2);
  expect_counted_records_intact();
  // The file holds exactly 302 records and the end mark, so nothing is left held while an index is
  // open.
  EXPECT_EQ(test::read_bytes(dir_ / "T.DBF").size(), kHeader + 302 * kLength + 1);

  store_.close_indexes();
  append(5);
  store_.select(Area::kB);
  // A second area opening the same file must count the five records appended after close_indexes.
  store_.open_table("T.DBF");
  EXPECT_EQ(store_.reccount(), 307u);
  store_.go_to(307);
  EXPECT_EQ(store_.field("NAME").substr(0, 6), "name 5");
}

TEST(NumberTextTest, WholeNumbersAsTheFieldStoresThem) {
  struct Case {
    std::uint32_t value;
    int width;
    int decimals;
  };
  for (const Case c : {Case{0, 5, 0}, Case{7, 5, 0}, Case{12345, 5, 0}, Case{123456, 5, 0},
                       Case{9, 1, 0}, Case{10, 1, 0}, Case{42, 8, 2}, Case{42, 4, 2},
                       Case{42, 5, 2}, Case{4'000'000'000u, 12, 0}, Case{1, 10, 8}}) {
    std::string text;
    format_whole_number(c.value, c.width, c.decimals, text);
    // Covers widths too narrow for the value, such as 123456 in N(5) and 10 in N(1). Each must
    // give the text format_number gives.
    EXPECT_EQ(text, format_number(static_cast<double>(c.value), c.width, c.decimals))
        << c.value << " in N(" << c.width << "," << c.decimals << ")";
  }
}

// Five records, 2 and 4 marked, with link numbers out of step; an index on the link
// field is open.
class PackRenumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.create_table("T.DBF", {{"NAME", 'C', 4, 0},
                                  {"COMMON", 'N', 5, 0},
                                  {"AMT", 'N', 6, 2},
                                  {"ONE", 'N', 1, 0},
                                  {"CITY", 'C', 3, 0}});
    store_.open_table("T.DBF");
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}) {
      store_.append_blank();
      store_.replace("NAME", name);
      // COMMON runs from 99 down to 88, so the index on it orders records last to first.
      store_.replace("COMMON", 100.0 - store_.recno());
      store_.replace("AMT", 0.5);
      store_.replace("ONE", 3.0);
    }
    for (std::uint32_t r : {2u, 4u}) {
      store_.go_to(r);
      store_.mark_deleted();
    }
    store_.build_index("COMMON", "C.NTX");
  }

  testing::TempDir dir_;
  RecordStore store_{dir_.path()};
};

TEST_F(PackRenumberTest, KeptRecordsTakeTheirNewNumbers) {
  // Drops records 2 and 4, leaving 10, and writes each kept record's new number into COMMON.
  store_.pack({"COMMON"});
  ASSERT_EQ(store_.reccount(), 10u);
  std::vector<std::string> names;
  std::vector<std::string> links;
  for (store_.go_top(); !store_.eof(); store_.skip()) {
    names.push_back(store_.field("NAME"));
    links.push_back(store_.field("COMMON"));
    EXPECT_EQ(store_.number("COMMON"), store_.recno());
  }
  // The rebuilt index orders by the new numbers, which follow the record order.
  EXPECT_EQ(names, (std::vector<std::string>{"a   ", "c   ", "e   ", "f   ", "g   ", "h   ", "i   ",
                                             "j   ", "k   ", "l   "}));
  EXPECT_EQ(links.front(), "    1");
  EXPECT_EQ(links.back(), "   10");
  // The seventh kept record in a, c, e, f, g, h, i is "i".
  store_.seek(7.0);
  EXPECT_TRUE(store_.found());
  EXPECT_EQ(store_.field("NAME"), "i   ");
}

TEST_F(PackRenumberTest, DecimalsAndOverflowAsAReplaceWouldStoreThem) {
  store_.close_indexes();
  // AMT is N(6,2), so record 3 is stored as "  3.00".
  store_.pack({"AMT"});
  store_.go_to(3);
  EXPECT_EQ(store_.field("AMT"), "  3.00");
  store_.go_to(1);
  store_.pack({"ONE"});
  store_.go_to(9);
  EXPECT_EQ(store_.field("ONE"), "9");
  store_.go_to(10);
  // 10 does not fit the one-column ONE field, so it is stored as "*".
  EXPECT_EQ(store_.field("ONE"), "*");
}

TEST_F(PackRenumberTest, NotANumberFieldLeavesTheTableAlone) {
  EXPECT_EQ(test::failure_of([&] { store_.pack({"CITY"}); }), FailKind::kExpression);
  EXPECT_EQ(test::failure_of([&] { store_.pack({"NOSUCH"}); }), FailKind::kNoField);
  // Neither refused pack drops the two marked records.
  EXPECT_EQ(store_.reccount(), 12u);
}

// Twelve records holding their own record numbers, as a rebuilt address book has them.
class PackInOrderTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kHeader = 32 + 2 * 32 + 1;
  static constexpr std::size_t kLength = 1 + 4 + 5;

  void SetUp() override {
    store_.create_table("T.DBF", {{"NAME", 'C', 4, 0}, {"COMMON", 'N', 5, 0}});
    store_.open_table("T.DBF");
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}) {
      store_.append_blank();
      store_.replace("NAME", name);
      // COMMON already equals each record number.
      store_.replace("COMMON", static_cast<double>(store_.recno()));
    }
    // Puts every record on disk before the tests read sizes and inodes.
    store_.flush();
  }

  std::filesystem::path table() const { return dir_.path() / "T.DBF"; }

  // A different inode after pack means the table was replaced by a new file rather than left in
  // place.
  ino_t inode() const {
    struct stat st {};
    EXPECT_EQ(::stat(table().c_str(), &st), 0);
    return st.st_ino;
  }

  testing::TempDir dir_;
  RecordStore store_{dir_.path()};
};

TEST_F(PackInOrderTest, RecordsAfterTheFirstGapCloseUpAndTakeTheirNumbers) {
  // Deleting 9 and 11 shifts "j" to 9 and "l" to 10.
  for (std::uint32_t r : {9u, 11u}) {
    store_.go_to(r);
    store_.mark_deleted();
  }
  store_.pack({"COMMON"});
  std::string names;
  for (store_.go_top(); !store_.eof(); store_.skip()) {
    names += store_.field("NAME").substr(0, 1);
    EXPECT_EQ(store_.number("COMMON"), store_.recno());
  }
  EXPECT_EQ(names, "abcdefghjl");
  // Ten records and the end mark; nothing is left after it.
  EXPECT_EQ(std::filesystem::file_size(table()), kHeader + 10 * kLength + 1);
}

TEST_F(PackInOrderTest, NothingToDropOrRenumberLeavesTheFileAsItIs) {
  const ino_t before = inode();
  store_.pack({"COMMON"});
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(store_.reccount(), 12u);
  store_.go_to(12);
  EXPECT_EQ(store_.field("NAME"), "l   ");
}

TEST_F(PackInOrderTest, BytesAfterTheEndMarkAreDroppedEvenWithNothingElseToDo) {
  store_.close_all();
  // The stray bytes follow the 0x1A end mark.
  std::ofstream(table(), std::ios::binary | std::ios::app) << "stray";
  store_.open_table("T.DBF");
  store_.pack({"COMMON"});
  // Even with nothing to drop or renumber, the file shrinks back to 12 records and the end mark.
  EXPECT_EQ(std::filesystem::file_size(table()), kHeader + 12 * kLength + 1);
  EXPECT_EQ(store_.reccount(), 12u);
}

}  // namespace
}  // namespace kd
