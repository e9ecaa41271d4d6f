/*
 * Checks copy_to_text, which writes the visible records of the table to a text file, either
 * delimited or fixed width. Every test uses the same fixture: a seven-field table of four rows,
 * with record 3 marked deleted and hidden. A helper copies chosen fields under an optional
 * condition and returns the bytes written. The expected output leaves out the memo column NOTES,
 * even when it is named. Each line ends in CRLF, and the file ends with a 0x1A byte unless no
 * record was written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows below exercise a quote inside a name, an empty city and date, leading blanks, a
    // negative price and a blank logical value.
    store_.create_table("T.DBF", {{"NAME", 'C', 8, 0},
                                  {"CITY", 'C', 6, 0},
                                  {"COMMON", 'N', 5, 0},
                                  {"UPDATED", 'D', 8, 0},
                                  {"OK", 'L', 1, 0},
                                  {"NOTES", 'M', 10, 0},
                                  {"PRICE", 'N', 6, 2}});
    store_.open_table("T.DBF");
    struct Row {
      const char* name;
      const char* city;
      double common;
      const char* updated;
      const char* ok;
      double price;
    };
    const std::vector<Row> rows = {{"Zed", "Rome", 1, "19991231", "T", 2.5},
                                   {"Bo \"B\"", "", 22, "", "F", -1},
                                   {"Cy", "Oslo", 333, "20240229", "?", 0},
                                   {"  Lead", "Paris", 4444, "20000101", " ", 10}};
    for (const Row& r : rows) {
      store_.append_blank();
      store_.replace("NAME", r.name);
      store_.replace("CITY", r.city);
      store_.replace("COMMON", r.common);
      store_.replace_date("UPDATED", r.updated);
      store_.replace("OK", r.ok);
      // Every row gets the same text in its memo column. None of the expected outputs below
      // contain it.
      store_.replace("NOTES", "0000000001");
      store_.replace("PRICE", r.price);
    }
    // Record 3 ("Cy") is marked deleted and hidden, so by default it does not appear in the
    // output.
    store_.go_to(3);
    store_.mark_deleted();
    store_.set_hide_deleted(true);
  }

  // An empty condition means that every visible record is copied. An empty field list means all
  // fields.
  std::string copy(const std::vector<std::string>& fields, TextFormat format,
                   const std::function<bool()>& condition = {}) {
    store_.copy_to_text("OUT.TXT", fields, condition, format);
    return test::read_bytes(dir_ / "OUT.TXT");
  }

  testing::TempDir dir_;
  RecordStore store_{dir_.path()};
};

TEST_F(ExportTest, DelimitedAllFields) {
  // In delimited form, character fields are quoted with trailing blanks removed, but leading
  // blanks and inner quotes are kept as they are. Numbers lose their padding but keep their
  // decimals, and dates and logical values appear as stored.
  EXPECT_EQ(copy({}, TextFormat::kDelimited),
            "\"Zed\",\"Rome\",1,19991231,T,2.50\r\n"
            "\"Bo \"B\"\",\"\",22,,F,-1.00\r\n"
            "\"  Lead\",\"Paris\",4444,20000101, ,10.00\r\n"
            "\x1A");
  // Marked records are written while they are not hidden.
  store_.set_hide_deleted(false);
  EXPECT_NE(copy({}, TextFormat::kDelimited).find("\"Cy\",\"Oslo\",333,20240229,?,0.00\r\n"),
            std::string::npos);
}

TEST_F(ExportTest, FixedAllFields) {
  // In fixed form, each field is written at its full width with no separator: 8 + 6 + 5 + 8 + 1 +
  // 6 = 34 characters per line. Numbers are right-aligned.
  EXPECT_EQ(copy({}, TextFormat::kFixed),
            "Zed     Rome      119991231T  2.50\r\n"
            "Bo \"B\"           22        F -1.00\r\n"
            "  Lead  Paris  444420000101  10.00\r\n"
            "\x1A");
}

TEST_F(ExportTest, ChosenFieldsConditionAndIndexOrder) {
  // The index order is "  LEAD", then "BO \"B\"", "CY" and "ZED". Leading blanks sort first, and
  // Cy is hidden.
  store_.build_index("UPPER(NAME)", "T.NTX");
  auto has_city = [this] { return store_.field("CITY").substr(0, 3) != "   "; };
  // The condition drops Bo, whose city is blank. Fields come out in the requested order, and the
  // memo field "notes" is left out.
  EXPECT_EQ(copy({"city", "NAME", "notes"}, TextFormat::kDelimited, has_city),
            "\"Paris\",\"  Lead\"\r\n\"Rome\",\"Zed\"\r\n\x1A");
  // With no condition, Bo returns; its empty date is written as eight blanks at fixed width.
  EXPECT_EQ(copy({"COMMON", "UPDATED"}, TextFormat::kFixed),
            " 444420000101\r\n   22        \r\n    119991231\r\n\x1A");
  // The copy walks the table and leaves the position at end of file.
  EXPECT_TRUE(store_.eof());
}

TEST_F(ExportTest, NoRecordGivesAnEmptyFileAndAnOldFileIsReplaced) {
  test::write_bytes(dir_ / "OUT.TXT", "old contents");
  // When no record is written, the file holds nothing, not even the end mark. It is still created,
  // and the old contents are replaced.
  EXPECT_EQ(copy({}, TextFormat::kDelimited, [] { return false; }), "");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "OUT.TXT"));
  store_.zap();
  EXPECT_EQ(copy({}, TextFormat::kFixed), "");
}

TEST_F(ExportTest, UnknownFieldAndUncreatableFile) {
  // Naming a field that does not exist fails with kNoField.
  EXPECT_EQ(test::failure_of([&] { (void)copy({"NOPE"}, TextFormat::kDelimited); }),
            FailKind::kNoField);
  Status status;
  // A path whose directory does not exist fails to create, and the status records the path and
  // operation as given.
  EXPECT_EQ(
      test::failure_of([&] { store_.copy_to_text("NO/SUCH/DIR.TXT", {}, {}, TextFormat::kFixed); },
                       &status),
      FailKind::kCreate);
  EXPECT_EQ(status.file, "NO/SUCH/DIR.TXT");
  EXPECT_EQ(status.operation, "copy to text");
}

}  // namespace
}  // namespace kd
