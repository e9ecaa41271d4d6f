// Several indexes built from one pass over the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

// Three indexes are built one by one in one directory and in a single call in another. The files
// must be equal byte for byte, and in both the last spec is the one that orders the table.
TEST(BuildIndexesTest, SameFilesAsOneByOneAndTheLastControls) {
  testing::TempDir one;
  testing::TempDir all;
  // An expression with a function, a numeric field and a concatenation of two fields.
  const std::vector<IndexSpec> specs = {
      {"UPPER(NAME)", "A.NTX"}, {"COMMON", "B.NTX"}, {"CITY+NAME", "C.NTX"}};
  for (const testing::TempDir* dir : {&one, &all}) {
    RecordStore store(dir->path());
    store.create_table("T.DBF", {{"NAME", 'C', 12, 0}, {"COMMON", 'N', 6, 0}, {"CITY", 'C', 9, 0}});
    store.open_table("T.DBF");
    // Enough records for several levels of pages, with many equal names and cities.
    for (std::uint32_t r = 1; r <= 3000; ++r) {
      store.append_blank();
      // 7919 and 97 are both prime, so the names cycle through name0 to name96, about 31 records
      // each.
      store.replace("NAME", "name" + std::to_string((r * 7919) % 97));
      // COMMON runs down from 3000 to 1, against the record order.
      store.replace("COMMON", static_cast<double>(3001 - r));
      store.replace("CITY", r % 3 == 0 ? "Lisbon" : "Porto");
      // 272 of the 3000 records are marked; marked records stay in the table and in the indexes.
      if (r % 11 == 0) store.mark_deleted();
    }
    if (dir == &one) {
      for (const IndexSpec& s : specs) store.build_index(s.expression, s.file);
    } else {
      store.build_indexes(specs);
    }
    EXPECT_EQ(store.index_expression(), "CITY+NAME");
    // The key is CITY padded to its 9 characters followed by NAME: "Lisbon" plus three blanks,
    // then "name1".
    store.seek("Lisbon   name1");
    EXPECT_TRUE(store.found());
    EXPECT_EQ(store.field("CITY"), "Lisbon   ");
  }
  for (const IndexSpec& s : specs) {
    EXPECT_EQ(test::read_bytes(one / s.file), test::read_bytes(all / s.file)) << s.file;
  }
}

TEST(BuildIndexesTest, AFailingExpressionBuildsNothing) {
  testing::TempDir dir;
  RecordStore store(dir.path());
  store.create_table("T.DBF", {{"NAME", 'C', 12, 0}});
  store.open_table("T.DBF");
  store.append_blank();
  // failure_of gives the kind of failure. NOSUCH fails, and the valid A.NTX named before it must
  // not be left behind.
  EXPECT_EQ(test::failure_of([&] {
              store.build_indexes({{"NAME", "A.NTX"}, {"NOSUCH", "B.NTX"}});
            }),
            FailKind::kExpression);
  EXPECT_FALSE(std::filesystem::exists(dir / "A.NTX"));
}

// The visitor gets each record number and the record's raw bytes, in record order. Byte 0 is the
// deletion flag and NAME starts at byte 1, so marked record 2 shows as "2*a". Marked records are
// visited too.
TEST(BuildIndexesTest, TheVisitorSeesEveryRecordOfThePassInOrder) {
  testing::TempDir dir;
  RecordStore store(dir.path());
  store.create_table("T.DBF", {{"NAME", 'C', 4, 0}});
  store.open_table("T.DBF");
  for (const char* name : {"b", "a", "c"}) {
    store.append_blank();
    store.replace("NAME", name);
  }
  store.go_to(2);
  store.mark_deleted();
  std::string seen;
  store.build_indexes({{"NAME", "N.NTX"}}, [&](std::uint32_t recno, std::string_view record) {
    seen += std::to_string(recno) + std::string(record.substr(0, 2)) + ";";
  });
  EXPECT_EQ(seen, "1 b;2*a;3 c;");
  EXPECT_EQ(store.index_expression(), "NAME");
}

// NAME C(200), COMMON N(6), CITY C(9): 6,000 records (over a megabyte) with every
// eleventh marked and link numbers out of step, the NAME index open.
class PackAndBuildTest : public ::testing::Test {
 protected:
  // Each record is 1 + 200 + 6 + 9 = 216 bytes, so 6000 of them take 1,296,000 bytes.
  static void fill(RecordStore& store) {
    store.create_table("T.DBF",
                       {{"NAME", 'C', 200, 0}, {"COMMON", 'N', 6, 0}, {"CITY", 'C', 9, 0}});
    store.open_table("T.DBF");
    for (std::uint32_t r = 1; r <= 6000; ++r) {
      store.append_blank();
      store.replace("NAME", "name" + std::to_string((r * 7919) % 97));
      store.replace("COMMON", static_cast<double>(6001 - r));
      store.replace("CITY", r % 3 == 0 ? "Lisbon" : "Porto");
      if (r % 11 == 0) store.mark_deleted();
    }
    // The NAME index stays open through the packs that follow.
    store.build_index("NAME", "OLD.NTX");
  }

  const std::vector<IndexSpec> specs_ = {
      {"UPPER(NAME)", "A.NTX"}, {"COMMON", "B.NTX"}, {"CITY+NAME", "C.NTX"}};
};

TEST_F(PackAndBuildTest, SameFilesAsPackThenBuildAndTheVisitorSeesTheKeptRecords) {
  testing::TempDir apart;
  testing::TempDir together;
  {
    RecordStore store(apart.path());
    fill(store);
    // Pack and build as two calls; the block below packs with specs and a visitor in one call, and
    // the files must come out the same.
    store.pack({"COMMON"});
    store.build_indexes(specs_);
  }
  std::vector<std::uint32_t> recnos;
  std::vector<std::string> links;
  {
    RecordStore store(together.path());
    fill(store);
    store.pack({"COMMON", specs_, [&](std::uint32_t recno, std::string_view record) {
                  recnos.push_back(recno);
                  // COMMON starts after the deletion byte and the 200-byte NAME, at offset 201,
                  // and is 6 bytes wide.
                  links.emplace_back(record.substr(201, 6));
                }});
    EXPECT_EQ(store.index_expression(), "CITY+NAME");
    // 6000 / 11 = 545 marked records are removed, leaving 5455.
    EXPECT_EQ(store.reccount(), 6000u - 6000u / 11);
  }
  ASSERT_EQ(recnos.size(), 6000u - 6000u / 11);
  for (std::size_t i = 0; i < recnos.size(); ++i) {
    // The visitor sees the kept records numbered 1, 2, 3 and so on. Each one's COMMON, read from
    // its bytes, already equals its new number.
    ASSERT_EQ(recnos[i], i + 1);
    ASSERT_EQ(std::stoul(links[i]), i + 1);
  }
  EXPECT_TRUE(test::read_bytes(apart / "T.DBF") == test::read_bytes(together / "T.DBF"));
  for (const IndexSpec& s : specs_) {
    EXPECT_TRUE(test::read_bytes(apart / s.file) == test::read_bytes(together / s.file)) << s.file;
  }
}

TEST_F(PackAndBuildTest, NothingToPackStillBuildsAndVisitsEveryRecord) {
  testing::TempDir dir;
  RecordStore store(dir.path());
  fill(store);
  // The first pack removes the marked records, so the second has nothing to remove.
  store.pack({"COMMON"});
  std::uint32_t visited = 0;
  store.pack({"COMMON", specs_,
              [&](std::uint32_t recno, std::string_view) { EXPECT_EQ(recno, ++visited); }});
  EXPECT_EQ(visited, 6000u - 6000u / 11);
  store.set_indexes({"B.NTX"});
  store.go_bottom();
  // At the bottom of the COMMON order stands the largest COMMON, which equals the 5455 records
  // visited.
  EXPECT_EQ(store.number("COMMON"), visited);
}

TEST_F(PackAndBuildTest, AFailingExpressionPacksNothing) {
  testing::TempDir dir;
  RecordStore store(dir.path());
  fill(store);
  EXPECT_EQ(
      test::failure_of([&] {
        store.pack({"COMMON", std::vector<IndexSpec>{{"NAME", "A.NTX"}, {"NOSUCH", "B.NTX"}}});
      }),
      FailKind::kExpression);
  // After the failure all 6000 records remain, the marked ones included, and no index file is
  // written.
  EXPECT_EQ(store.reccount(), 6000u);
  EXPECT_FALSE(std::filesystem::exists(dir / "A.NTX"));
}

}  // namespace
}  // namespace kd
