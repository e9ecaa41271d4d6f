// The CSV reader: RFC 4180 quoting, the line an entry starts on, and headers it does not
// know.
#include <gtest/gtest.h>

#include "tools/interchange/formats.h"

namespace kd::interchange {
namespace {

// Three lines end in CRLF and the last in LF. The first record holds a comma, a doubled quote and
// a CRLF inside quotes, so the record spans two lines. The blank line gives no entry, so only two
// entries come back.
TEST(Csv, QuotedFieldsMayHoldSeparatorsQuotesAndLineBreaks) {
  const std::vector<Entry> entries =
      read_entries(Format::kCsv,
                   "First Name,Last Name,Notes,Home Phone,Unknown Column\r\n"
                   "\"Ann, Jr\",\"O\"\"Hara\",\"line one\r\nline two\",555-0100,kept\r\n"
                   "\r\n"
                   "Bob,Lee,,,\n",
                   "t.csv");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].given, "Ann, Jr");
  EXPECT_EQ(entries[0].family, "O\"Hara");
  EXPECT_EQ(entries[0].notes, std::vector<std::string>{"line one\r\nline two"});
  EXPECT_EQ(entries[0].phones.at(0).types, std::vector<std::string>{"home"});
  // A header the reader does not map is kept, as "header: value" in left_out.
  EXPECT_EQ(entries[0].left_out, std::vector<std::string>{"Unknown Column: kept"});
  // Lines are counted as they stand in the file: the header is 1, Ann's record is 2 and 3, and the
  // blank line is 4.
  EXPECT_EQ(entries[1].line, 5);  // after the two-line field and the empty line
}

// The header's semicolons choose the separator. Bytes that are not UTF-8 are read as Windows-1252,
// which the expected ü shows.
TEST(Csv, SemicolonsAndWindows1252AreRead) {
  const std::vector<Entry> entries =
      read_entries(Format::kCsv, "Vorname;Last Name;Company\nJ\xFCrgen;M\xFCller;X\n", "t.csv");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].family, "M\u00fcller");
  EXPECT_EQ(entries[0].left_out, std::vector<std::string>{"Vorname: J\u00fcrgen"});
}

TEST(Csv, AnUnknownHeaderOrAnOpenQuoteIsAnError) {
  try {
    read_entries(Format::kCsv, "Alpha,Beta\n1,2\n", "t.csv");
    ADD_FAILURE();
  } catch (const ParseError& e) {
    EXPECT_EQ(e.line, 1);
    EXPECT_TRUE(std::string(e.what()).ends_with("its columns are \"Alpha\", \"Beta\"")) << e.what();
  }
  try {
    read_entries(Format::kCsv, "First Name\nok\n\"never closed\nmore\n", "t.csv");
    ADD_FAILURE();
  } catch (const ParseError& e) {
    // The open quote is reported on the line where its field starts, not at the end of the input.
    EXPECT_EQ(e.line, 3);
  }
}

}  // namespace
}  // namespace kd::interchange
