#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

// Records of NAME C6, COMMON N4, CITY C4: 15 bytes with the deletion byte.
const std::vector<FieldInfo> kFields = {
    {"NAME", 'C', 6, 0}, {"COMMON", 'N', 4, 0}, {"CITY", 'C', 4, 0}};

class BulkAppendTest : public ::testing::Test {
 protected:
  std::vector<std::uint32_t> order() {
    std::vector<std::uint32_t> out;
    for (store_.go_top(); !store_.eof(); store_.skip()) out.push_back(store_.recno());
    return out;
  }

  testing::TempDir dir_;
  RecordStore store_{dir_.path()};
};

TEST_F(BulkAppendTest, FieldOffsetsCountTheDeletionByte) {
  store_.create_table("T.DBF", kFields);
  store_.open_table("T.DBF");
  EXPECT_EQ(store_.record_length(), 15u);
  EXPECT_EQ(store_.field_offset("NAME"), 1u);
  EXPECT_EQ(store_.field_offset("common"), 7u);
  EXPECT_EQ(store_.field_offset("CITY"), 11u);
  try {
    (void)store_.field_offset("ZIP");
    ADD_FAILURE() << "no failure for a missing field";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.status.kind, FailKind::kNoField);
  }
}

// The same records appended one by one and in one call give the same table file, the
// same index order and the same current record.
TEST_F(BulkAppendTest, SameTableAndIndexAsAppendingOneByOne) {
  for (const char* name : {"ONE", "BULK"}) {
    store_.create_table(std::string(name) + ".DBF", kFields);
    store_.open_table(std::string(name) + ".DBF");
    store_.append_blank();
    store_.replace("NAME", "kilo");
    store_.build_index("UPPER(NAME)", std::string(name) + ".NTX");
  }
  const std::vector<std::string> records = {" delta    3Rome", "*Alpha    4Oslo",
                                            " charly   5Bonn"};
  store_.open_table("ONE.DBF");
  store_.set_indexes({"ONE.NTX"});
  for (const std::string& r : records) {
    store_.append_blank();
    store_.replace("NAME", r.substr(1, 6));
    store_.replace("COMMON", std::stod(r.substr(7, 4)));
    store_.replace("CITY", r.substr(11, 4));
    if (r[0] == '*') store_.mark_deleted();
  }
  store_.close_all();

  store_.open_table("BULK.DBF");
  store_.set_indexes({"BULK.NTX"});
  store_.append_records(records[0] + records[1] + records[2], 3);
  EXPECT_EQ(store_.recno(), 4u);
  EXPECT_EQ(store_.reccount(), 4u);
  EXPECT_EQ(store_.record_bytes(), records[2]);
  EXPECT_EQ(store_.field("CITY"), "Bonn");
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{3, 4, 2, 1}));
  store_.go_to(3);
  EXPECT_TRUE(store_.deleted());
  store_.close_all();

  // The index's own change counter differs (one by one, each replace moved a key): its
  // order is checked above and again after reopening.
  EXPECT_TRUE(test::read_bytes(dir_ / "ONE.DBF") == test::read_bytes(dir_ / "BULK.DBF"));
  store_.open_table("BULK.DBF");
  store_.set_indexes({"BULK.NTX"});
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{3, 4, 2, 1}));
}

TEST_F(BulkAppendTest, BytesOfAnotherLengthAppendNothing) {
  store_.create_table("T.DBF", kFields);
  store_.open_table("T.DBF");
  for (const std::string& bytes : {std::string(14, ' '), std::string(31, ' ')}) {
    try {
      store_.append_records(bytes, bytes.size() > 15 ? 2 : 1);
      ADD_FAILURE() << "no failure for " << bytes.size() << " bytes";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.status.kind, FailKind::kWrite);
    }
  }
  EXPECT_EQ(store_.reccount(), 0u);
  EXPECT_TRUE(store_.eof());
  store_.append_records("", 0);
  EXPECT_EQ(store_.reccount(), 0u);
}

}  // namespace
}  // namespace kd
