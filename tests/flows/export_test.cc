// The export flow (KD_XPORT) on real tables: the four text files byte for byte, the name
// screen and its messages, and how the typed name becomes the file's name.
#include "flows/export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "data/tables.h"
#include "flows/flows.h"
#include "platform/terminal/keys.h"
#include "testing/case_names.h"
#include "testing/text.h"
#include "tests/flows/book_fixture.h"

namespace kd::flows_test {
namespace {

using testing::file_bytes;
using testing::padded;
constexpr std::uint8_t kHeading = 0x0B;   // "GB+/N"
constexpr std::uint8_t kFrame = 0x0E;     // "GR+/N"
constexpr std::uint8_t kText = 0x0F;      // "W+/N"
constexpr std::uint8_t kField = 0x1E;     // "GR+/B"
constexpr std::uint8_t kSuccess = 0x0A;   // "G+/N"
constexpr std::uint8_t kBlinking = 0x8F;  // "W+*/N"

// `n` blank character fields of the delimited format, each after its comma.
std::string blanks(int n) {
  // For example blanks(2) gives ,"","" so the result can follow a field already written without a
  // separating comma of its own.
  std::string out;
  for (int i = 0; i < n; ++i) out += ",\"\"";
  return out;
}

// The delimited and fixed-width lines of the fixture's three visible records, in company
// order: Ames (no company, ADDRESS1 with three leading blanks), Acme, Zeta Corp. The
// deleted Beta record never appears.
const std::string kAddressesDelimited =
    "\"Cy\",\"Dow\",\"Acme\",\" 5 Elm\",\"Unit 2\",\"\",\"\",\"\",\"\"\r\n"
    "\"Ann\",\"Lee\",\"Zeta Corp\",\"1 Main St\",\"\",\"Springfield\",\"IL\",\"62701\",\"\"\r\n"
    "\x1A";

// Widths follow the padded calls: first name 20, last name 25, company 30, two address lines of
// 30, then city 25, state 20, ZIP 5 and 4. Each line ends in CR LF and the file in a single \x1A
// byte.
const std::string kAddressesFixed =
    padded("Cy", 20) + padded("Dow", 25) + padded("Acme", 30) + padded(" 5 Elm", 30) +
    padded("Unit 2", 30) + padded("", 25 + 20 + 5 + 4) + "\r\n" +  //
    padded("Ann", 20) + padded("Lee", 25) + padded("Zeta Corp", 30) + padded("1 Main St", 30) +
    padded("", 30) + padded("Springfield", 25) + padded("IL", 20) + "62701" + padded("", 4) +
    "\r\n" + "\x1A";

// Records come in company order: Ames with a blank company first, then Acme, then Zeta Corp. Dates
// are written unquoted as YYYYMMDD, and a blank date is a bare comma. The line ends with COMMON
// unquoted (2, 3, 1). Quotes inside NOTE1 are written as they stand.
const std::string kEverythingDelimited =
    "\"\",\"Bob\",\"Ames\",\"   12 Back Rd\"" + blanks(5) + blanks(12) + "," + blanks(6) +
    blanks(3) + ",2\r\n" +  //
    "\"Acme\",\"Cy\",\"Dow\",\" 5 Elm\",\"Unit 2\"" + blanks(4) + blanks(12) + ",19991231" +
    blanks(6) + blanks(3) + ",3\r\n" +  //
    "\"Zeta Corp\",\"Ann\",\"Lee\",\"1 Main St\",\"\",\"Springfield\",\"IL\",\"62701\",\"\"" +
    ",\"217\",\"555\",\"0100\",\"office\"" + blanks(8) + ",19940105" + ",\"books\"" + blanks(5) +
    ",\"Say \"hi\" first\"" + blanks(2) + ",1\r\n" + "\x1A";

// COMMON is right-aligned in seven places ("      2"), and a blank date is eight spaces. Each
// phone block is 24 wide (3 + 3 + 4 + 14), keywords take 15 each and notes 50 each.
const std::string kEverythingFixed =
    padded("", 30) + padded("Bob", 20) + padded("Ames", 25) + padded("   12 Back Rd", 30) +
    padded("", 30 + 25 + 20 + 5 + 4) + padded("", 3 * 24) + padded("", 8) +
    padded("", 6 * 15 + 3 * 50) + "      2\r\n" +  //
    padded("Acme", 30) + padded("Cy", 20) + padded("Dow", 25) + padded(" 5 Elm", 30) +
    padded("Unit 2", 30) + padded("", 25 + 20 + 5 + 4) + padded("", 3 * 24) + "19991231" +
    padded("", 6 * 15 + 3 * 50) + "      3\r\n" +  //
    padded("Zeta Corp", 30) + padded("Ann", 20) + padded("Lee", 25) + padded("1 Main St", 30) +
    padded("", 30) + padded("Springfield", 25) + padded("IL", 20) + "62701" + padded("", 4) +
    "217" + "555" + "0100" + padded("office", 14) + padded("", 2 * 24) + "19940105" +
    padded("books", 15) + padded("", 5 * 15) + padded("Say \"hi\" first", 50) + padded("", 2 * 50) +
    "      1\r\n" + "\x1A";

class ExportTest : public BookTest {
 protected:
  // Records 1 to 4 get COMMON 1 to 4: Zeta Corp, Ames, Acme and Beta.
  void SetUp() override {
    add({{"COMPANY", "Zeta Corp"},
         {"FIRSTNAME", "Ann"},
         {"LASTNAME", "Lee"},
         {"ADDRESS1", "1 Main St"},
         {"CITY", "Springfield"},
         {"STATE", "IL"},
         {"ZIP1", "62701"},
         {"PH1_AREA", "217"},
         {"PH1_EX", "555"},
         {"PH1_NO", "0100"},
         {"PH1_NOTE", "office"},
         {"UPDATED", "19940105"},
         {"KEY1", "books"},
         {"NOTE1", "Say \"hi\" first"}});
    add({{"FIRSTNAME", "Bob"}, {"LASTNAME", "Ames"}, {"ADDRESS1", "   12 Back Rd"}});
    add({{"COMPANY", "Acme"},
         {"FIRSTNAME", "Cy"},
         {"LASTNAME", "Dow"},
         {"ADDRESS1", " 5 Elm"},
         {"ADDRESS2", "Unit 2"},
         {"UPDATED", "19991231"}});
    add({{"COMPANY", "Beta"}, {"LASTNAME", "Gone"}, {"ADDRESS1", "9 Gone Way"}});
    reindex();
    // reindex leaves B without an index, so go_to(4) reaches Beta by record number.
    store.go_to(4);
    store.mark_deleted();
    store.close_indexes();
    // With deleted records hidden and no index left open, every export must skip Beta and pick its
    // own order.
    store.set_hide_deleted(true);
  }

  // Chooses `item` on the export menu, types `name` (and Enter unless it fills the
  // field), closes the success pause when a file is written, then leaves the menu.
  void export_as(int item, std::string_view name, bool written = true) {
    // '0' + item turns the menu number into its digit key, so 3 presses '3'.
    t.keys({'0' + item}).type(name);
    // An eight-character name fills the field and ends the entry by itself, so Enter is sent only
    // for shorter names.
    if (name.size() < 8) t.keys({key::kEnter});
    // The space closes the "Press any key" pause that follows a written file.
    if (written) t.keys({' '});
    t.keys({key::kEsc});
    // ASSERT_TRUE here only returns from this helper, and a test that calls it goes on after a
    // failure.
    ASSERT_TRUE(t.completes([&] { KD_XPORT(s); }));
  }

  std::vector<std::string> text_files() const {
    // Only names ending in .TXT or .txt, and longer than the four-character suffix, are collected,
    // so the table and index files in the folder are ignored.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string n = e.path().filename().string();
      if (n.size() > 4 && (n.ends_with(".TXT") || n.ends_with(".txt"))) names.push_back(n);
    }
    return names;
  }
};

// bytes points at one of the expected constants above, and what supplies the generated test name.
struct FileCase {
  int item;
  const char* what;
  const std::string* bytes;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << "item " << c.item; }

class ExportFileTest : public ExportTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ExportFileTest, WritesTheItemsFileByteForByte) {
  export_as(GetParam().item, "book");
  EXPECT_EQ(file_bytes(dir / "BOOK.TXT"), *GetParam().bytes);
  // Written in company order: the company index is left open on the address table.
  EXPECT_EQ(store.selected(), Area::kB);
  // The export leaves the company index open on the address table, which is what puts the file in
  // company order.
  EXPECT_EQ(store.index_expression(), std::string(kCompanyKey));
}

INSTANTIATE_TEST_SUITE_P(
    FourExports, ExportFileTest,
    ::testing::Values(FileCase{1, "names and addresses, delimited", &kAddressesDelimited},
                      FileCase{2, "names and addresses, fixed width", &kAddressesFixed},
                      FileCase{3, "every field, delimited", &kEverythingDelimited},
                      FileCase{4, "every field, fixed width", &kEverythingFixed}),
    testing::NamedByWhat());

TEST_F(ExportTest, NameScreenCreatingLineAndSuccessMessage) {
  t.keys({'3'});
  t.check([&] {
    EXPECT_EQ(t.row(6, 20, 58), "THE ENTIRE DATABASE    (DELIMITED TEXT)");
    EXPECT_TRUE(
        t.coloured(6, 20, 6, 58, {{kHeading, 'h'}}, {"hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"}));
    // The frame yellow (f), its texts bright white (t), the name field and ".TXT" yellow
    // on blue (y); black elsewhere (.).
    EXPECT_TRUE(t.shows(8, 11, 11, 68,
                        {
                            "╔════════════════════════════════════════════════════════╗",
                            "║      Enter The Name Of The ASCII Text                  ║",
                            "║      File You Want To Create ------->         .TXT     ║",
                            "╚════════════════════════════════════════════════════════╝",
                        }));
    EXPECT_TRUE(t.coloured(8, 11, 11, 68, {{kFrame, 'f'}, {kText, 't'}, {kField, 'y'}, {0x07, '.'}},
                           {
                               "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
                               "f......tttttttttttttttttttttttttttttttt..................f",
                               "f......tttttttttttttttttttttttttttttttt.yyyyyyyyyyyy.....f",
                               "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
                           }));
    EXPECT_EQ(t.cursor_row(), 10);
    EXPECT_EQ(t.cursor_col(), 51);
  });
  // The typed "Addr" is upper-cased into the file name ADDR.TXT.
  t.type("Addr").keys({key::kEnter});
  // What the terminal shows as the copy starts: the copy reads no key, so a line left in
  // the buffer would not be seen until it ends.
  std::string creating;
  bool cursor_shown = true;
  // The hook runs when the store creates a file. It records what the terminal last displayed at
  // that moment, because the copy reads no key.
  store_files->watch(testing::FaultFs::Call::kCreate, [&] {
    // Only the first create is captured, so later creates cannot overwrite the line.
    if (!creating.empty()) return;
    const ScreenBuffer& shown = t.display().last();
    // Columns 19 to 49 give the 31 characters of row 13.
    for (int c = 19; c <= 49; ++c) creating += static_cast<char>(shown.at(13, c).ch);
    cursor_shown = shown.cursor_visible();
  });
  t.check([&] {
    EXPECT_EQ(creating, "Creating The File ADDR.TXT     ");
    EXPECT_FALSE(cursor_shown);
    // Once the copy is done, the "Creating" line is blanked again.
    EXPECT_EQ(t.row(13, 19, 66), "                                                ");
    EXPECT_EQ(t.row(14, 11, 69), "ADDR.TXT Successfully Created In The Kardolin Directory.   ");
    EXPECT_TRUE(t.coloured(14, 11, 14, 11, {{kSuccess, 'g'}}, {"g"}));
    EXPECT_EQ(t.row(23, 0, 27), "Press any key to continue...");
    EXPECT_TRUE(t.coloured(23, 0, 23, 27, {{kBlinking, 'b'}}, {"bbbbbbbbbbbbbbbbbbbbbbbbbbbb"}));
    EXPECT_EQ(t.cursor_row(), 23);
    EXPECT_EQ(t.cursor_col(), 28);
  });
  t.keys({' '});
  t.check([&] { EXPECT_TRUE(on_screen("EXPORT DATA FOR...")); });
  t.keys({key::kEsc});
  ASSERT_TRUE(t.completes([&] { KD_XPORT(s); }));
  // Item 3 writes the same bytes as the parameterised case for every field, delimited.
  EXPECT_EQ(file_bytes(dir / "ADDR.TXT"), kEverythingDelimited);
}

TEST_F(ExportTest, NameBlankInItsFirstSixPlacesWritesNothing) {
  // Seven blanks then x make eight characters, which ends the entry, and a name blank in its first
  // six places writes nothing.
  t.keys({'1'}).type("       x");  // the eighth character ends the entry
  // '2' then chooses a second export, and Esc in its name field leaves that name blank too.
  t.keys({'2', key::kEsc});        // Esc in the name field leaves it blank
  t.check([&] { EXPECT_TRUE(on_screen("EXPORT DATA FOR...")); });
  t.keys({key::kEsc});
  ASSERT_TRUE(t.completes([&] { KD_XPORT(s); }));
  // Neither attempt leaves a text file behind.
  EXPECT_TRUE(text_files().empty());
}

TEST_F(ExportTest, LeadingBlanksStayInTheMessagesButNotInTheFileName) {
  t.keys({'1'}).type("  ab").keys({key::kEnter});
  // The message keeps the two leading blanks ("  AB.TXT"), while the file is named AB.TXT.
  t.check([&] { EXPECT_EQ(t.row(14, 11, 20), "  AB.TXT S"); });
  t.keys({' ', key::kEsc});
  ASSERT_TRUE(t.completes([&] { KD_XPORT(s); }));
  EXPECT_EQ(text_files(), std::vector<std::string>{"AB.TXT"});
  EXPECT_EQ(file_bytes(dir / "AB.TXT"), kAddressesDelimited);
}

TEST_F(ExportTest, EightCharactersEndTheEntryAndNameTheFile) {
  export_as(2, "abcdefgh");
  EXPECT_EQ(text_files(), std::vector<std::string>{"ABCDEFGH.TXT"});
}

TEST_F(ExportTest, NoQualifyingRecordGivesAnEmptyFileAndTheSuccessMessage) {
  for (std::uint32_t r = 1; r <= 3; ++r) {
    store.go_to(r);
    // Once ADDRESS1 is emptied on all three visible records, no record qualifies for item 1.
    store.replace("ADDRESS1", "");
  }
  t.keys({'1'}).type("none").keys({key::kEnter});
  t.check(
      [&] { EXPECT_TRUE(on_screen("NONE.TXT Successfully Created In The Kardolin Directory.")); });
  t.keys({' ', key::kEsc});
  ASSERT_TRUE(t.completes([&] { KD_XPORT(s); }));
  ASSERT_TRUE(std::filesystem::exists(dir / "NONE.TXT"));
  // With no qualifying record, the file is created with no bytes at all, not even the closing \x1A
  // byte, yet the success message still appears.
  EXPECT_EQ(file_bytes(dir / "NONE.TXT"), "");
}

TEST_F(ExportTest, TheSameNameTwiceReplacesTheFirstFile) {
  export_as(4, "book");
  // The name typed in lower case and then in upper case gives the same file, so the second export
  // replaces the first.
  export_as(1, "BOOK");
  EXPECT_EQ(text_files(), std::vector<std::string>{"BOOK.TXT"});
  EXPECT_EQ(file_bytes(dir / "BOOK.TXT"), kAddressesDelimited);
}

TEST(ExportFileName, TypedNameBecomesTheFileName) {
  struct Case {
    std::string_view typed;
    std::string_view file;
    std::string_view shown;
  };
  // Trailing blanks are dropped and ".TXT" is added when the name has no dot; "list.csv" keeps its
  // own suffix. Leading blanks stay in the shown name but not in the file name, "c:x" is
  // upper-cased whole, and "out/x" keeps "out/" as typed.
  for (const Case& c : std::vector<Case>{
           {"book    ", "BOOK.TXT", "BOOK.TXT"},
           {"  ab    ", "AB.TXT", "  AB.TXT"},
           {"list.csv", "LIST.CSV", "LIST.CSV"},
           {"out/x   ", "out/X.TXT", "out/X.TXT"},
           {"c:x     ", "C:X.TXT", "C:X.TXT"},
       }) {
    EXPECT_EQ(export_file_name(c.typed), c.file) << c.typed;
    EXPECT_EQ(export_display_name(c.typed), c.shown) << c.typed;
  }
}

}  // namespace
}  // namespace kd::flows_test
