/*
 * These tests check that replace, append, pack, removing the last record, zap, index builds and
 * index selection keep a table and its open indexes in step. Every test starts from a six-record
 * T.DBF with records 2 and 3 marked, and T.NTX built on UPPER(NAME) as the controlling order.
 * order() reads the record numbers back in that order. Closing, reopening and calling set_indexes
 * again shows whether what was seen in memory reached the files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

// Six records, 2 and 3 marked; "UPPER(NAME)" orders them 2, 5, 4, 3, 1, 6.
class ChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record length is 1 + 6 + 4 + 4 = 15, and the header is 32 + 3 * 32 + 1. The file-size
    // checks below use both numbers.
    store_.create_table("T.DBF", {{"NAME", 'C', 6, 0}, {"COMMON", 'N', 4, 0}, {"CITY", 'C', 4, 0}});
    store_.open_table("T.DBF");
    for (const char* name : {"delta", "Alpha", "charly", "bravo", "alpha", "echo"}) {
      store_.append_blank();
      store_.replace("NAME", name);
      // COMMON holds each record's first number, so after a pack it shows which records survived.
      store_.replace("COMMON", static_cast<double>(store_.recno()));
    }
    for (std::uint32_t r : {2u, 3u}) {
      store_.go_to(r);
      store_.mark_deleted();
    }
    // Upper-casing gives ALPHA (2), ALPHA (5), BRAVO (4), CHARLY (3), DELTA (1), ECHO (6). The tie
    // between 2 and 5 goes by record number.
    store_.build_index("UPPER(NAME)", "T.NTX");
  }

  // The record numbers in the controlling order.
  std::vector<std::uint32_t> order() {
    std::vector<std::uint32_t> out;
    // Walking the controlling index includes the marked records 2 and 3.
    for (store_.go_top(); !store_.eof(); store_.skip()) out.push_back(store_.recno());
    return out;
  }

  testing::TempDir dir_;
  // store_ is declared after dir_, so the folder exists before the store is built on it.
  RecordStore store_{dir_.path()};
};

TEST_F(ChangesTest, ReplaceMovesTheKeyAndSkipGoesOnFromTheNewPlace) {
  struct Case {
    std::uint32_t recno;
    const char* name;
    long skip;
    std::uint32_t lands;  // 7: end of file
    bool bof;
  };
  // Record 4 renamed zulu sorts last, so skip 1 reaches end of file (7) and skip -1 reaches echo
  // (6). Record 1 renamed aaa sorts first, so skip -1 sets bof and stays on 1. Record 6 renamed
  // brz sits between bravo (4) and charly (3).
  const std::vector<Case> cases = {
      {4, "zulu", 1, 7, false}, {4, "zulu", -1, 6, false}, {1, "aaa", 1, 2, false},
      {1, "aaa", -1, 1, true},  {6, "brz", 1, 3, false},   {6, "brz", -1, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.recno) + " to " + c.name + " skip " + std::to_string(c.skip));
    store_.go_to(c.recno);
    const std::string before = store_.field("NAME");
    store_.replace("NAME", c.name);
    store_.skip(c.skip);
    EXPECT_EQ(store_.recno(), c.lands);
    EXPECT_EQ(store_.bof(), c.bof);
    store_.go_to(c.recno);
    // Restoring the name keeps the fixture's order for the next case, which the check below
    // confirms.
    store_.replace("NAME", before);
  }
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{2, 5, 4, 3, 1, 6}));
  // The index file follows the changes.
  store_.go_to(4);
  store_.replace("NAME", "zulu");
  store_.close_all();
  store_.open_table("T.DBF");
  store_.set_indexes({"T.NTX"});
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{2, 5, 3, 1, 6, 4}));
  // Seeking "ZU" matches the start of the upper-cased key ZULU.
  store_.seek("ZU");
  EXPECT_EQ(store_.recno(), 4u);
}

TEST_F(ChangesTest, ReplaceKeepsEveryOpenIndexInStep) {
  store_.build_index("COMMON", "C.NTX");
  store_.set_indexes({"T.NTX", "C.NTX"});
  store_.go_to(5);
  store_.replace("NAME", "omega");
  store_.replace("COMMON", 99.0);
  store_.replace("CITY", "Rome");
  store_.go_to(1);  // the pointer moves: the keys go in
  // Omega moves record 5 to the end of the name order.
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{2, 4, 3, 1, 6, 5}));
  store_.set_indexes({"C.NTX"});
  store_.seek(99.0);
  EXPECT_EQ(store_.recno(), 5u);
  // COMMON's order is 1 to 4 and 6, with 5 last at 99.
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 2, 3, 4, 6, 5}));
  // Text is cut to the field's width; numbers are right-aligned at it.
  store_.go_to(5);
  store_.replace("NAME", "abcdefghij");
  EXPECT_EQ(store_.field("NAME"), "abcdef");
  store_.replace("COMMON", 12345.0);
  // 12345 needs five characters in a four-wide field, so the field fills with asterisks.
  EXPECT_EQ(store_.field("COMMON"), "****");
  store_.replace("COMMON", -12.4);
  // -12.4 is rounded to no decimals and right-aligned as " -12".
  EXPECT_EQ(store_.field("COMMON"), " -12");
}

TEST_F(ChangesTest, AppendBlankWithAnIndexOpen) {
  store_.append_blank();
  EXPECT_EQ(store_.recno(), 7u);
  EXPECT_EQ(store_.reccount(), 7u);
  EXPECT_EQ(store_.field("NAME"), "      ");
  // A blank key of six spaces sorts before every name.
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 2, 5, 4, 3, 1, 6}));
  store_.go_to(7);
  store_.replace("NAME", "mike");
  // Renamed mike, record 7 moves past echo, so one step back reaches 6.
  store_.skip(-1);
  EXPECT_EQ(store_.recno(), 6u);
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{2, 5, 4, 3, 1, 6, 7}));
  store_.close_all();
  store_.open_table("T.DBF");
  store_.set_indexes({"T.NTX"});
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{2, 5, 4, 3, 1, 6, 7}));
}

TEST_F(ChangesTest, PackWithAnIndexOpen) {
  store_.go_to(6);
  store_.pack();
  // delta, bravo, alpha, echo renumbered 1 to 4; the index is rebuilt and the pointer is
  // on the first record in its order.
  EXPECT_EQ(store_.reccount(), 4u);
  // The kept records delta, bravo, alpha and echo become 1 to 4. Their upper-cased order is alpha
  // (3), bravo (2), delta (1), echo (4), so the pointer lands on 3.
  EXPECT_EQ(store_.recno(), 3u);
  EXPECT_EQ(store_.field("NAME"), "alpha ");
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{3, 2, 1, 4}));
  EXPECT_EQ(store_.index_expression(), "UPPER(NAME)");
  store_.close_all();
  store_.open_table("T.DBF");
  EXPECT_EQ(test::column(store_, "NAME"),
            (std::vector<std::string>{"delta ", "bravo ", "alpha ", "echo  "}));
  EXPECT_EQ(test::column(store_, "COMMON"),
            (std::vector<std::string>{"   1", "   4", "   5", "   6"}));
  // The index opens under a lower-case spelling of its name.
  store_.set_indexes({"t.ntx"});
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{3, 2, 1, 4}));
  // 32 + 96 + 1 + 60 + 1 = 190 bytes: the header, four records and a final byte.
  EXPECT_EQ(test::read_bytes(dir_ / "T.DBF").size(), 32u + 3 * 32 + 1 + 4 * 15 + 1);
}

TEST_F(ChangesTest, PackWithoutIndexEndsOnTheFirstRecord) {
  store_.close_indexes();
  store_.go_to(6);
  store_.pack();
  EXPECT_EQ(store_.recno(), 1u);
  EXPECT_FALSE(store_.eof());
}

// The record an append just added goes, whether it is still held back or on disk; the
// marked records 2 and 3 stay, and the open index loses only its entry.
TEST_F(ChangesTest, RemoveLastRecordTakesOnlyTheLastOne) {
  // close_all closes the index, so set_indexes at the end of each pass reopens it for the next.
  for (const bool on_disk : {false, true}) {
    SCOPED_TRACE(on_disk ? "on disk" : "held back");
    store_.append_blank();
    store_.replace("NAME", "aaa");
    if (on_disk) store_.flush();
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 2, 5, 4, 3, 1, 6}));
    store_.go_to(7);
    // Marking the appended record does not stop its removal.
    store_.mark_deleted();
    store_.remove_last_record();
    EXPECT_TRUE(store_.eof());
    EXPECT_EQ(store_.reccount(), 6u);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{2, 5, 4, 3, 1, 6}));
    store_.close_all();
    store_.open_table("T.DBF");
    // stated_count reads 6 after reopening, so the count written in the file went down as well.
    EXPECT_EQ(store_.stated_count(), 6u);
    EXPECT_EQ(
        test::column(store_, "NAME"),
        (std::vector<std::string>{"delta ", "Alpha ", "charly", "bravo ", "alpha ", "echo  "}));
    std::vector<bool> marked;
    for (store_.go_top(); !store_.eof(); store_.skip()) marked.push_back(store_.deleted());
    EXPECT_EQ(marked, (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_EQ(test::read_bytes(dir_ / "T.DBF").size(), 32u + 3 * 32 + 1 + 6 * 15 + 1);
    store_.set_indexes({"T.NTX"});
  }
}

TEST_F(ChangesTest, ZapEmptiesTableAndIndexes) {
  store_.zap();
  EXPECT_EQ(store_.reccount(), 0u);
  EXPECT_TRUE(store_.eof());
  EXPECT_TRUE(order().empty());
  // With no records the file is 130 bytes: the header plus the final byte.
  EXPECT_EQ(test::read_bytes(dir_ / "T.DBF").size(), 32u + 3 * 32 + 1 + 1);
  store_.append_blank();
  store_.replace("NAME", "new");
  store_.close_all();
  store_.open_table("T.DBF");
  store_.set_indexes({"T.NTX"});
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1}));
  // "NEW" matches the upper-cased key of "new".
  store_.seek("NEW");
  EXPECT_TRUE(store_.found());
}

TEST_F(ChangesTest, BuildIndexTakesMarkedRecordsAndLeavesOnlyIt) {
  store_.build_index("COMMON", "C.NTX");
  EXPECT_EQ(store_.index_expression(), "COMMON");
  // COMMON's order is the record order, with the marked records 2 and 3 included.
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  store_.build_index("upper(name)+city", "kd_x.ntx");
  // The expression is kept as written, in lower case.
  EXPECT_EQ(store_.index_expression(), "upper(name)+city");
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{2, 5, 4, 3, 1, 6}));
  // A malformed expression fails as kExpression and leaves no index file behind.
  EXPECT_EQ(test::failure_of([&] { store_.build_index("NAME+", "BAD.NTX"); }),
            FailKind::kExpression);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "BAD.NTX"));
}

TEST_F(ChangesTest, SetIndexesChecksFilesAndGoesTop) {
  store_.build_index("COMMON", "C.NTX");
  store_.go_to(4);
  store_.set_indexes({"T.NTX", "C.NTX"});
  // set_indexes goes to the top of the first index named, and UPPER(NAME) begins at record 2.
  EXPECT_EQ(store_.recno(), 2u);
  EXPECT_EQ(store_.index_expression(), "UPPER(NAME)");
  Status status;
  EXPECT_EQ(test::failure_of([&] { store_.set_indexes({"NONE.NTX"}); }, &status), FailKind::kOpen);
  EXPECT_EQ(status.file, "NONE.NTX");
  const std::vector<std::string> sixteen(16, "T.NTX");
  // Sixteen names, all the same file, must fail; the test does not pin which failure.
  EXPECT_NE(test::failure_of([&] { store_.set_indexes(sixteen); }), FailKind::kNone);
  // An index of another table whose fields this one lacks.
  store_.select(Area::kB);
  store_.create_table("O.DBF", {{"OTHER", 'C', 6, 0}});
  store_.open_table("O.DBF");
  // O.DBF has no NAME field, so T.NTX's expression cannot be evaluated on it.
  EXPECT_EQ(test::failure_of([&] { store_.set_indexes({"T.NTX"}); }, &status),
            FailKind::kExpression);
  EXPECT_EQ(status.file, "T.NTX");
}

TEST_F(ChangesTest, HandlerReturnMeansTryAgain) {
  int calls = 0;
  store_.set_failure_handler([&](const Status& s) {
    EXPECT_EQ(s.kind, FailKind::kOpen);
    EXPECT_EQ(s.file, "LATE.DBF");
    // The first open fails and the handler returns, so the store tries again. On the second call
    // the handler writes a copy of T.DBF to LATE.DBF, and the next attempt opens it.
    if (++calls == 2) test::write_bytes(dir_ / "LATE.DBF", test::read_bytes(dir_ / "T.DBF"));
  });
  store_.select(Area::kB);
  store_.open_table("LATE.DBF");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(store_.reccount(), 6u);
}

}  // namespace
}  // namespace kd
