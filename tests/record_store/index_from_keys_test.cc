#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

// Four records of NAME C5, CITY C3, appended in one call and still held back in memory
// when the index is built.
class IndexFromKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.create_table("T.DBF", {{"NAME", 'C', 5, 0}, {"CITY", 'C', 3, 0}});
    store_.open_table("T.DBF");
    store_.append_records(" deltaRom*AlphaOsl charlBon bravoRom", 4);
  }

  std::vector<std::uint32_t> order() {
    std::vector<std::uint32_t> out;
    for (store_.go_top(); !store_.eof(); store_.skip()) out.push_back(store_.recno());
    return out;
  }

  testing::TempDir dir_;
  RecordStore store_{dir_.path()};
};

// "UPPER(NAME)+CITY" of records 1 .. 4, worked out by hand.
constexpr std::string_view kKeys = "DELTARomALPHAOslCHARLBonBRAVORom";

TEST_F(IndexFromKeysTest, SameFileAsBuildingFromTheTable) {
  store_.build_index_from_keys("UPPER(NAME)+CITY", "KEYS.NTX", kKeys);
  EXPECT_EQ(store_.index_expression(), "UPPER(NAME)+CITY");
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{2, 4, 3, 1}));
  // The records the index names are on disk: the header counts all four.
  const std::string table = test::read_bytes(dir_ / "T.DBF");
  ASSERT_GT(table.size(), 8u);
  EXPECT_EQ(table[4], '\x04');
  store_.seek("CHARL");
  EXPECT_TRUE(store_.found());
  EXPECT_EQ(store_.recno(), 3u);

  store_.build_index("UPPER(NAME)+CITY", "SCAN.NTX");
  store_.close_all();
  EXPECT_TRUE(test::read_bytes(dir_ / "KEYS.NTX") == test::read_bytes(dir_ / "SCAN.NTX"));
}

TEST_F(IndexFromKeysTest, KeysOfAnotherLengthAreRefused) {
  for (std::string_view keys : {kKeys.substr(0, 24), kKeys.substr(1), std::string_view{}}) {
    try {
      store_.build_index_from_keys("UPPER(NAME)+CITY", "KEYS.NTX", keys);
      ADD_FAILURE() << "no failure for " << keys.size() << " bytes of keys";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.status.kind, FailKind::kExpression);
      EXPECT_EQ(e.status.file, "KEYS.NTX");
    }
  }
  EXPECT_EQ(store_.index_expression(), "");
}

}  // namespace
}  // namespace kd
