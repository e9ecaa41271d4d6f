/*
 * Checks movement through a table: going to top, bottom and numbered records, skipping in record
 * order and index order, with deleted records shown or hidden. It also checks text and numeric
 * seeks through an index, and keeps separate areas independent. The fixture builds six records and
 * deletes two. where() reduces the position to a short string, and check_moves takes each move
 * from a start position and compares the result. At end of file the record number is one past the
 * last record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

// Six records; 2 and 3 are marked deleted. "UPPER(NAME)" orders them 2, 5, 4, 3, 1, 6
// (equal keys by record number); "COMMON" orders them 1, 2, 5, 3, 4, 6.
class MovementTest : public ::testing::Test {
 protected:
  // The names differ in case, and COMMON has a duplicate 20, so both indexes need their
  // tie-breaking by record number.
  void SetUp() override {
    store_.create_table("T.DBF", {{"NAME", 'C', 6, 0}, {"COMMON", 'N', 4, 0}});
    store_.open_table("T.DBF");
    const std::vector<std::pair<const char*, double>> rows = {
        {"delta", 10}, {"Alpha", 20}, {"charly", 30}, {"bravo", 40}, {"alpha", 20}, {"echo", 60}};
    for (const auto& [name, common] : rows) {
      store_.append_blank();
      store_.replace("NAME", name);
      store_.replace("COMMON", common);
    }
    for (std::uint32_t r : {2u, 3u}) {
      store_.go_to(r);
      store_.mark_deleted();
    }
    store_.go_top();
  }

  // "4", "7 E" (end of file), "2 B" (beginning of file), "1 EB".
  std::string where() const {
    std::string s = std::to_string(store_.recno());
    if (store_.eof() || store_.bof()) s += ' ';
    if (store_.eof()) s += 'E';
    if (store_.bof()) s += 'B';
    return s;
  }

  testing::TempDir dir_;
  RecordStore store_{dir_.path()};
};

struct Move {
  const char* start;  // "top", "bottom", "eof" or a record number
  long skip;
  const char* expected;
};

// "eof" is reached by skipping one past the bottom record, and any other text is read as a record
// number.
void start_at(RecordStore& store, const std::string& start) {
  if (start == "top") {
    store.go_top();
  } else if (start == "bottom") {
    store.go_bottom();
  } else if (start == "eof") {
    store.go_bottom();
    store.skip(1);
  } else {
    store.go_to(static_cast<std::uint32_t>(std::stoul(start)));
  }
}

// skip is called only for a nonzero count, so a zero row checks the starting position alone.
void check_moves(RecordStore& store, const std::vector<Move>& moves,
                 const std::function<std::string()>& where) {
  for (const Move& m : moves) {
    SCOPED_TRACE(std::string(m.start) + " skip " + std::to_string(m.skip));
    start_at(store, m.start);
    if (m.skip != 0) store.skip(m.skip);
    EXPECT_EQ(where(), m.expected);
  }
}

// Skipping past either end stops there: at end of file the record number is 7, while before the
// first record it stays at 1 with B set. go_to(0) and go_to(99) both give end of file.
TEST_F(MovementTest, RecordOrder) {
  auto w = [this] { return where(); };
  check_moves(store_,
              {{"top", 0, "1"},
               {"top", 1, "2"},
               {"top", -1, "1 B"},
               {"bottom", 0, "6"},
               {"bottom", 1, "7 E"},
               {"bottom", 2, "7 E"},
               {"eof", -1, "6"},
               {"eof", 1, "7 E"},
               {"top", 10, "7 E"},
               {"bottom", -10, "1 B"},
               {"3", 0, "3"},
               {"0", 0, "7 E"},
               {"99", 0, "7 E"},
               {"eof", -6, "1"}},
              w);
  // Now 2 and 3 are skipped over. go_to(3) still lands on record 3, and skipping 1 from there
  // reaches 4. From end of file, -4 goes back through 6, 5 and 4 to 1.
  store_.set_hide_deleted(true);
  check_moves(store_,
              {{"top", 0, "1"},
               {"top", 1, "4"},
               {"top", 2, "5"},
               {"6", -2, "4"},
               {"4", -1, "1"},
               {"4", -2, "1 B"},
               {"bottom", 0, "6"},
               {"3", 0, "3"},
               {"3", 1, "4"},
               {"eof", -4, "1"},
               {"eof", -5, "1 B"}},
              w);
}

TEST_F(MovementTest, IndexOrder) {
  // The index order is 2, 5, 4, 3, 1, 6, so skipping from record 4 steps to 3 forward and to 5
  // backward.
  store_.build_index("UPPER(NAME)", "T.NTX");
  auto w = [this] { return where(); };
  check_moves(store_,
              {{"top", 0, "2"},
               {"top", 1, "5"},
               {"top", 3, "3"},
               {"bottom", 0, "6"},
               {"bottom", 1, "7 E"},
               {"eof", -1, "6"},
               {"top", -1, "2 B"},
               {"4", 1, "3"},
               {"4", -1, "5"},
               {"eof", -6, "2"},
               {"eof", -7, "2 B"}},
              w);
  // The visible index order becomes 5, 4, 1, 6. Skipping from hidden record 3 still uses its place
  // in the index, giving 1 forward and 4 back.
  store_.set_hide_deleted(true);
  check_moves(store_,
              {{"top", 0, "5"},
               {"top", 1, "4"},
               {"top", 2, "1"},
               {"3", 1, "1"},
               {"3", -1, "4"},
               {"bottom", -3, "5"},
               {"bottom", -4, "5 B"},
               {"top", -1, "5 B"},
               {"bottom", 1, "7 E"}},
              w);
}

// After zap, the empty table sits at record 1 with both flags set, and skip and go_bottom change
// nothing.
TEST_F(MovementTest, EmptyAndAllHiddenTables) {
  store_.zap();
  EXPECT_EQ(where(), "1 EB");
  store_.skip(-1);
  EXPECT_EQ(where(), "1 EB");
  store_.go_bottom();
  EXPECT_EQ(where(), "1 EB");
  store_.append_blank();
  store_.mark_deleted();
  store_.set_hide_deleted(true);
  store_.go_top();
  // With the only record hidden, go_top finds nothing, so the position is one past that record,
  // with both flags set.
  EXPECT_EQ(where(), "2 EB");
}

// At end of file, fields read blank at full width, numbers read 0, and the record is not deleted.
TEST_F(MovementTest, FieldsReadBlankAtEndOfFile) {
  store_.go_bottom();
  store_.skip();
  ASSERT_TRUE(store_.eof());
  EXPECT_EQ(store_.field("NAME"), "      ");
  EXPECT_EQ(store_.number("COMMON"), 0.0);
  EXPECT_FALSE(store_.deleted());
  // A change at the end-of-file position changes nothing.
  store_.replace("NAME", "ghost");
  store_.mark_deleted();
  EXPECT_EQ(store_.reccount(), 6u);
  EXPECT_EQ(test::column(store_, "NAME").size(), 6u);
}

struct Seek {
  const char* text;
  bool hide;
  const char* expected;  // where() afterwards
  bool found;
};

// Each seek starts from record 4. Text is compared with the keys' leading bytes, so "AL" and ""
// find the first match. Text longer than the 6-byte key is cut, so "ALPHA xyz" matches "ALPHA ".
// The text is not upper-cased, so "alpha" fails. A miss goes to end of file, not to the next key,
// as "CH" with record 3 hidden shows.
TEST_F(MovementTest, SeekText) {
  store_.build_index("UPPER(NAME)", "T.NTX");
  const std::vector<Seek> seeks = {
      {"ALPHA", false, "2", true},     {"AL", false, "2", true},
      {"", false, "2", true},          {"ALPHA ", false, "2", true},
      {"ALPHA xyz", false, "2", true}, {"ALPHAB", false, "7 E", false},
      {"C", false, "3", true},         {"alpha", false, "7 E", false},
      {" ALPHA", false, "7 E", false}, {"ZULU", false, "7 E", false},
      {"DELTA", false, "1", true},     {"ALPHA", true, "5", true},
      {"CH", true, "7 E", false},      {"", true, "5", true},
      {"B", true, "4", true},          {"ECHO", true, "6", true},
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(std::string("\"") + s.text + "\" hide " + (s.hide ? "on" : "off"));
    store_.set_hide_deleted(s.hide);
    store_.go_to(4);
    store_.seek(s.text);
    EXPECT_EQ(where(), s.expected);
    EXPECT_EQ(store_.found(), s.found);
  }
}

// The COMMON keys in order are 10(1), 20(2), 20(5), 30(3), 40(4) and 60(6). With hiding on, 20
// finds record 5. The only 30 is hidden, so that seek misses.
TEST_F(MovementTest, SeekNumber) {
  store_.build_index("COMMON", "C.NTX");
  struct Case {
    double number;
    bool hide;
    const char* expected;
    bool found;
  };
  const std::vector<Case> cases = {{20, false, "2", true},    {20, true, "5", true},
                                   {30, false, "3", true},    {30, true, "7 E", false},
                                   {35, false, "7 E", false}, {60, true, "6", true},
                                   {0, false, "7 E", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + (c.hide ? " hide" : ""));
    store_.set_hide_deleted(c.hide);
    store_.seek(c.number);
    EXPECT_EQ(where(), c.expected);
    EXPECT_EQ(store_.found(), c.found);
  }
  // Text seeks compare the stored bytes of the numeric key.
  store_.seek("  40");
  EXPECT_EQ(where(), "4");
}

TEST_F(MovementTest, SeekNeedsAFittingIndex) {
  // Without an index, a seek fails with kNoTable. A numeric seek against a character index fails
  // as an expression error.
  EXPECT_EQ(test::failure_of([&] { store_.seek("A"); }), FailKind::kNoTable);
  store_.build_index("UPPER(NAME)", "T.NTX");
  EXPECT_EQ(test::failure_of([&] { store_.seek(20.0); }), FailKind::kExpression);
}

// Each area holds its own table and position. Area B starts empty, and switching back to A finds
// record 4 where it was. A field of B's table is unknown in A.
TEST_F(MovementTest, AreasAreIndependent) {
  store_.select(Area::kB);
  EXPECT_FALSE(store_.has_table());
  EXPECT_EQ(test::failure_of([&] { store_.go_top(); }), FailKind::kNoTable);
  EXPECT_EQ(test::failure_of([&] { (void)store_.field("NAME"); }), FailKind::kNoTable);
  store_.create_table("U.DBF", {{"X", 'C', 2, 0}});
  store_.open_table("U.DBF");
  store_.append_blank();
  store_.replace("X", "b1");
  store_.select(Area::kA);
  store_.go_to(4);
  EXPECT_EQ(store_.field("NAME"), "bravo ");
  EXPECT_EQ(test::failure_of([&] { (void)store_.field("X"); }), FailKind::kNoField);
  store_.select(Area::kB);
  EXPECT_EQ(store_.selected(), Area::kB);
  EXPECT_EQ(store_.field("X"), "b1");
  EXPECT_EQ(store_.reccount(), 1u);
}

}  // namespace
}  // namespace kd
