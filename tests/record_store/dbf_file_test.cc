/*
 * Checks how the record store reads and writes table files, using bytes built by hand or by the
 * fixture's raw_dbf helper. Each test writes a file into a temporary directory, opens it through
 * RecordStore, and compares the field layout, values and record counts against fixed expectations.
 * Several tests then compare the file bytes after writing, packing or appending. One test
 * reconciles a header's record count with the file length. Another runs a list of damaged files
 * and requires each to fail with a corrupt-file status that names the file and the operation.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

using test::RawField;
using testing::TempDir;

// The example table of formats.md, byte by byte: NAME C(5), NUM N(3,0); ("Cat", 7),
// ("ant", 12), ("Bee", 5); updated 1998-06-15.
std::string example_table() {
  // The table is kept as raw bytes so that the reading test does not depend on the store's own
  // writer.
  const unsigned char bytes[] = {
      0x03, 0x62, 0x06, 0x0f, 0x03, 0x00, 0x00, 0x00, 0x61, 0x00, 0x09, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x4e, 0x41, 0x4d, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x43, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4e, 0x55, 0x4d, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0d, 0x20,
      0x43, 0x61, 0x74, 0x20, 0x20, 0x20, 0x20, 0x37, 0x20, 0x61, 0x6e, 0x74, 0x20, 0x20,
      0x20, 0x31, 0x32, 0x20, 0x42, 0x65, 0x65, 0x20, 0x20, 0x20, 0x20, 0x35, 0x1a};
  // The length is passed explicitly because the table holds many zero bytes. Building the string
  // from the pointer alone would stop at the first zero byte.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(DbfFile, HandWrittenExampleReadsRight) {
  TempDir dir;
  test::write_bytes(dir / "EXAMPLE.DBF", example_table());
  RecordStore store(dir.path());
  store.open_table("EXAMPLE.DBF");
  ASSERT_EQ(store.fields().size(), 2u);
  EXPECT_EQ(store.fields()[0].name, "NAME");
  EXPECT_EQ(store.fields()[0].type, 'C');
  EXPECT_EQ(store.fields()[0].width, 5);
  EXPECT_EQ(store.fields()[1].name, "NUM");
  EXPECT_EQ(store.fields()[1].type, 'N');
  EXPECT_EQ(store.fields()[1].width, 3);
  EXPECT_EQ(store.reccount(), 3u);
  // Character values come back padded to their full width, in record order. Asking for "num" in
  // lower case on the next line shows that field lookup ignores case.
  EXPECT_EQ(test::column(store, "NAME"), (std::vector<std::string>{"Cat  ", "ant  ", "Bee  "}));
  EXPECT_EQ(test::column(store, "num"), (std::vector<std::string>{"  7", " 12", "  5"}));
  // Record numbers start at 1, so this is the second row: ("ant", 12).
  store.go_to(2);
  EXPECT_EQ(store.number("NUM"), 12.0);
  EXPECT_FALSE(store.deleted());
}

TEST(DbfFile, StoreWritesTheExampleByteForByte) {
  TempDir dir;
  {
    RecordStore store(dir.path());
    // Each descriptor is given as name, type, width and decimals.
    store.create_table("EXAMPLE.DBF", {{"NAME", 'C', 5, 0}, {"NUM", 'N', 3, 0}});
    store.open_table("EXAMPLE.DBF");
    const std::vector<std::pair<std::string, double>> rows = {{"Cat", 7}, {"ant", 12}, {"Bee", 5}};
    for (const auto& [name, num] : rows) {
      // append_blank makes the new record current, so the two replace calls fill that record.
      store.append_blank();
      store.replace("NAME", name);
      // The double is written right-aligned in the 3-wide numeric field; for example, 7 becomes "
      // 7", which matches the hand-written bytes.
      store.replace("NUM", num);
    }
    store.close_all();
  }
  std::string expected = example_table();
  // The store stamps the header with today's date, so the expected bytes 1 to 3 are set from the
  // local clock rather than taken from the hand-written table. Byte 1 holds years since 1900. Byte
  // 2 holds tm_mon + 1, because tm_mon counts from 0.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  expected[1] = static_cast<char>(tm.tm_year);  // year - 1900
  expected[2] = static_cast<char>(tm.tm_mon + 1);
  expected[3] = static_cast<char>(tm.tm_mday);
  expected[29] = 0x01;  // code page 437 marker
  EXPECT_EQ(test::read_bytes(dir / "EXAMPLE.DBF"), expected);
}

// One C(2) field gives a 32-byte header, one 32-byte descriptor, the 0x0D terminator and the 0x1A
// end mark: 66 bytes in all.
TEST(DbfFile, EmptyTableIsHeaderTerminatorAndEndMark) {
  TempDir dir;
  RecordStore store(dir.path());
  store.create_table("E.DBF", {{"A", 'C', 2, 0}});
  const std::string bytes = test::read_bytes(dir / "E.DBF");
  ASSERT_EQ(bytes.size(), 32u + 32u + 1u + 1u);
  EXPECT_EQ(bytes[0], 0x03);
  // Header length = 32 + 32 + 1 = 65, stored little-endian at offsets 8-9.
  EXPECT_EQ(bytes[8], 65);
  // Record length = 1 deletion byte + 2 for the field = 3, stored at offsets 10-11.
  EXPECT_EQ(bytes[10], 3);
  EXPECT_EQ(bytes[64], 0x0D);
  EXPECT_EQ(bytes[65], 0x1A);
  // The name is given in lower case yet finds E.DBF.
  store.open_table("e.dbf");
  EXPECT_EQ(store.reccount(), 0u);
  // With no records, the position is at end of file and at beginning of file together.
  EXPECT_TRUE(store.eof());
  EXPECT_TRUE(store.bof());
}

// Other widths and orders, a field type the store does not know, a memo column, a memo
// file version byte and a writer's padding byte after the terminator.
std::string foreign_table() {
  // The field named "firstname" is stored in lower case to show that names are upper-cased on
  // reading. The 'B' column is a type the store does not interpret.
  const std::vector<RawField> fields = {
      {"LASTNAME", 'C', 12}, {"BLOB", 'B', 8}, {"firstname", 'C', 4}, {"NOTES", 'M', 10},
      {"COMMON", 'N', 4},    {"SEEN", 'D', 8}, {"OK", 'L', 1}};
  // These are arbitrary non-text bytes for the 'B' column, used only to prove that they come
  // through unchanged.
  const std::string bin1("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  const std::string bin3("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", 8);
  return test::raw_dbf(
      fields,
      {" " + std::string("Zebra       ") + bin1 + "Ann " + "        17" + "   1" + "19991231" + "T",
       "*" + std::string("Apple       ") + "ABCDEFGH" + "Bob " + "0000000042" + "   2" +
           "        " + "F",
       " " + std::string("mango       ") + bin3 + "Cy  " + "0000000099" + "   3" + "        " +
           "?"},
      0x83, 1);
}

// The record length here is 1 + 12 + 8 + 4 + 10 + 4 + 8 + 1 = 48. The header has seven
// descriptors, the terminator and the one padding byte passed to raw_dbf.
TEST(DbfFile, ForeignLayoutOpensAndCarriesUnknownBytes) {
  TempDir dir;
  test::write_bytes(dir / "FOREIGN.DAT", foreign_table());
  RecordStore store(dir.path());
  // The file has a .DAT extension and is opened by a lower-case name; neither stops it from
  // opening.
  store.open_table("foreign.dat");
  ASSERT_EQ(store.fields().size(), 7u);
  EXPECT_EQ(store.fields()[2].name, "FIRSTNAME");
  EXPECT_EQ(store.fields()[1].type, 'B');
  EXPECT_EQ(store.fields()[3].type, 'M');
  // The count includes record 2, which begins with '*' and is marked deleted.
  EXPECT_EQ(store.reccount(), 3u);
  EXPECT_EQ(test::column(store, "FIRSTNAME"), (std::vector<std::string>{"Ann ", "Bob ", "Cy  "}));
  store.go_to(1);
  // The text "   1" reads as the number 1.
  EXPECT_EQ(store.number("COMMON"), 1.0);
  // date() returns the eight stored characters as they are, and a blank date returns eight blanks.
  EXPECT_EQ(store.date("SEEN"), "19991231");
  EXPECT_EQ(store.field("OK"), "T");
  // The unknown 'B' column is still readable as its raw bytes.
  EXPECT_EQ(store.field("BLOB"), "\x01\x02\x03\x04\x05\x06\x07\x08");
  store.go_to(2);
  EXPECT_TRUE(store.deleted());
  EXPECT_EQ(store.date("SEEN"), "        ");

  // Packing drops the deleted record 2, leaving records 1 and 3 as the new records 1 and 2.
  store.pack();
  store.close_all();
  // The header keeps its version, descriptors and padding; the two live records keep
  // every byte, the unknown and memo columns included.
  const std::string before = foreign_table();
  const std::string after = test::read_bytes(dir / "FOREIGN.DAT");
  // 32 + 224 + 2 = 258 bytes. The 2 is the terminator plus the padding byte that raw_dbf was asked
  // for.
  const std::size_t header = 32 + 7 * 32 + 2;
  const std::size_t len = 1 + 12 + 8 + 4 + 10 + 4 + 8 + 1;
  // 258 + 2 × 48 + 1 end mark = 355 bytes.
  ASSERT_EQ(after.size(), header + 2 * len + 1);
  EXPECT_EQ(after[0], static_cast<char>(0x83));
  // Byte 4 is the low byte of the record count, now 2 after the pack.
  EXPECT_EQ(after[4], 2);
  // Offsets 8-11 hold the header length and record length, which must survive the pack unchanged.
  EXPECT_EQ(after.substr(8, 4), before.substr(8, 4));
  // Bytes 1-7 (date and count) are left out of this comparison; the rest of the header must match.
  EXPECT_EQ(after.substr(12, header - 12), before.substr(12, header - 12));
  EXPECT_EQ(after.substr(header, len), before.substr(header, len));
  // The second surviving record is the file's old third record, found in the original at header +
  // 2 × len.
  EXPECT_EQ(after.substr(header + len, len), before.substr(header + 2 * len, len));
  EXPECT_EQ(after.back(), '\x1A');
}

// Names on disk are matched without regard to case in every operation: exists, open and create.
TEST(DbfFile, FileNamesMatchWithoutRegardToCase) {
  TempDir dir;
  // The file exists only in lower case, yet the upper-case name finds it.
  test::write_bytes(dir / "kd_data.dat", example_table());
  RecordStore store(dir.path());
  EXPECT_TRUE(store.table_exists("KD_DATA.DAT"));
  EXPECT_FALSE(store.table_exists("KD_KEY.DAT"));
  store.open_table("KD_DATA.DAT");
  EXPECT_EQ(store.reccount(), 3u);
  // A new file takes the case it is given.
  store.create_table("New.Dat", {{"A", 'C', 1, 0}});
  EXPECT_TRUE(std::filesystem::exists(dir / "New.Dat"));
  // Replacing an existing file keeps its name.
  store.create_table("KD_DATA.DAT", {{"A", 'C', 1, 0}});
  EXPECT_TRUE(std::filesystem::exists(dir / "kd_data.dat"));
  // Re-creating KD_DATA.DAT rewrites kd_data.dat rather than adding a second file.
  EXPECT_FALSE(std::filesystem::exists(dir / "KD_DATA.DAT"));
}

// How the count and the file length are reconciled: a short last record is not a
// record; complete records past the count are kept, up to the first that does not begin
// with a deletion byte.
TEST(DbfFile, CountReconciledWithFileLength) {
  // With one C(3) field, the header is 65 bytes and each record is 4. The third row begins with
  // '*', so it counts as a record that carries a deletion byte.
  const std::vector<RawField> fields = {{"A", 'C', 3}};
  const std::vector<std::string> rows = {" one", " two", "*six"};
  struct Case {
    const char* what;
    std::string bytes;
    std::uint32_t count;
  };
  // Builds the normal file with its end mark, overwrites the count byte with `stated`, and appends
  // any trailing bytes.
  auto counting = [&](std::uint32_t stated, std::string after = {}) {
    std::string b = test::raw_dbf(fields, rows);
    b[4] = static_cast<char>(stated);
    return b + after;
  };
  // The file is built without an end mark, and then two bytes of "*six" are cut. That leaves a
  // 2-byte tail, which is not a whole record, so the count is 2.
  std::string cut_mid_record = test::raw_dbf(fields, rows, 0x03, 0, false);
  cut_mid_record.resize(cut_mid_record.size() - 2);
  // Worked case "bytes after the end mark": the stated count is 1, records 2 and 3 are complete
  // and begin with ' ' and '*', so they are kept. The remaining 4 bytes "\x1Axyz" form a complete
  // record that begins with 0x1A rather than a deletion byte, so reading stops at 3.
  const std::vector<Case> cases = {
      {"no end mark", test::raw_dbf(fields, rows, 0x03, 0, false), 3},
      {"cut mid-record", cut_mid_record, 2},
      {"count beyond the file", counting(9), 3},
      // A writer that stopped before its count: a record written, the header not yet.
      {"uncounted record at the end", counting(2), 3},
      {"a count never written", counting(0), 3},
      {"bytes after the end mark", counting(1, "xyz"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::write_bytes(dir / "T.DBF", c.bytes);
    RecordStore store(dir.path());
    store.open_table("T.DBF");
    // reccount() gives the reconciled number; stated_count() reports the header byte as it stands
    // on disk.
    EXPECT_EQ(store.reccount(), c.count);
    EXPECT_EQ(store.stated_count(), static_cast<unsigned char>(c.bytes[4]));
    // Nothing is written by only looking.
    store.close_all();
    EXPECT_EQ(test::read_bytes(dir / "T.DBF"), c.bytes);
    store.open_table("T.DBF");
    // Appending puts the new record right after the last counted one.
    store.append_blank();
    store.replace("A", "new");
    store.close_all();
    store.open_table("T.DBF");
    EXPECT_EQ(store.reccount(), c.count + 1);
    EXPECT_EQ(store.stated_count(), c.count + 1);  // the header mended
    // The deleted third row still reads as "six". Cutting the list to the count leaves, for
    // example, {"one", "two", "new"} in the cut case.
    std::vector<std::string> values = {"one", "two", "six"};
    values.resize(c.count);
    values.push_back("new");
    EXPECT_EQ(test::column(store, "A"), values);
    const std::string after = test::read_bytes(dir / "T.DBF");
    // 65 + 4 × (count + 1) + 1. In the trailing-bytes case this is 65 + 16 + 1 = 82, so "xyz" is
    // gone.
    EXPECT_EQ(after.size(), 65u + 4u * (c.count + 1) + 1u);
    EXPECT_EQ(after.back(), '\x1A');
  }
}

// The good file has a 97-byte header (32 + 2 × 32 + 1) with the terminator at offset 96, and one
// 6-byte record " abc 1". Each case below damages one part of that file.
TEST(DbfFile, BadFilesGiveTheirFailure) {
  const std::vector<RawField> fields = {{"A", 'C', 3}, {"N", 'N', 2}};
  const std::string good = test::raw_dbf(fields, {" abc 1"});
  // Returns a copy of the good file with the single byte at `at` replaced.
  auto patched = [&](std::size_t at, char value) {
    std::string b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    FailKind kind;
  };
  std::string no_terminator = good;
  no_terminator[96] = 'X';
  // Shifted by one, record 1 still begins with a blank, record 2 with 'x'.
  std::string misaligned_last = test::raw_dbf(fields, {"  bc 1", " xyz 2"});
  // Sets the header length to 98, one past the terminator. Record 1 then starts at 98 on a blank,
  // and record 2 starts at 104 on 'x'.
  misaligned_last[8] = 98;
  std::string misaligned_blank = test::raw_dbf(fields, {"   c 1", "   z 2"});
  // Sets the header length to 99. Records start at 99 and 105, both on blanks, but the second
  // would need byte 110 in a 110-byte file.
  misaligned_blank[8] = 99;
  // patched(10, 9) sets the record length to 9 against 6 actual. patched(8, 64) makes the header
  // length smaller than the header itself. patched(9, 4) makes it 4 × 256 + 97 = 1121. patched(8,
  // 90) ends it inside the second descriptor. Offset 32 + 16 is the first descriptor's width byte,
  // and offset 32 is the first byte of its name.
  const std::vector<Case> cases = {
      {"empty file", "", FailKind::kCorrupt},
      {"header cut short", good.substr(0, 20), FailKind::kCorrupt},
      {"descriptors cut short", good.substr(0, 70), FailKind::kCorrupt},
      {"not a table", std::string(200, 'x'), FailKind::kCorrupt},
      {"record length disagrees", patched(10, 9), FailKind::kCorrupt},
      {"header length too small", patched(8, 64), FailKind::kCorrupt},
      {"header length beyond the file", patched(9, 4), FailKind::kCorrupt},
      {"header length ends inside a descriptor", patched(8, 90), FailKind::kCorrupt},
      {"no terminator", no_terminator, FailKind::kCorrupt},
      {"field of width 0", patched(32 + 16, 0), FailKind::kCorrupt},
      {"empty field name", patched(32, 0), FailKind::kCorrupt},
      // A header length one past the terminator reads as a writer's padding; the records
      // then do not begin with a deletion byte.
      {"first record misaligned", patched(8, 98), FailKind::kCorrupt},
      {"last record misaligned", misaligned_last, FailKind::kCorrupt},
      // Shifted by two with every record still on a blank: the file is a byte short of
      // the records the header counts.
      {"padded header counting past the file", misaligned_blank, FailKind::kCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::write_bytes(dir / "BAD.DBF", c.bytes);
    RecordStore store(dir.path());
    Status status;
    // failure_of runs the call and returns the failure kind; the status it fills in must name the
    // file and the operation.
    EXPECT_EQ(test::failure_of([&] { store.open_table("BAD.DBF"); }, &status), c.kind);
    EXPECT_EQ(status.file, "BAD.DBF");
    EXPECT_EQ(status.operation, "open table");
    // A failed open leaves no table in the current area.
    EXPECT_FALSE(store.has_table());
  }
  TempDir dir;
  RecordStore store(dir.path());
  Status status;
  // A file that does not exist is an open failure rather than corruption, and it carries the
  // system errno.
  EXPECT_EQ(test::failure_of([&] { store.open_table("MISSING.DBF"); }, &status), FailKind::kOpen);
  EXPECT_EQ(status.sys_errno, ENOENT);
  EXPECT_EQ(status.file, "MISSING.DBF");
}

}  // namespace
}  // namespace kd
