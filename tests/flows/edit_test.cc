// The edit flow: its menu and prompts, the edit form on a small address book with real
// indexes, what the form stores, and the rebuild that follows it.
#include "flows/edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/tables.h"
#include "flows/flows.h"
#include "platform/terminal/keys.h"
#include "testing/text.h"
#include "tests/flows/book_fixture.h"

namespace kd::flows_test {
namespace {

using testing::Picture;
using testing::trimmed;

constexpr std::uint8_t kBlue = 0x71;   // "B/W"
constexpr std::uint8_t kRed = 0x74;    // "R/W"
constexpr std::uint8_t kBlack = 0x70;  // "N/W"
constexpr std::uint8_t kGrey = 0x77;   // "W/W", the inside of the boxes

// Last-name order: Aaron 6, Adams 1, Brown 2, Carter 3, Davis 4, Evans 5. Records 2 and 6
// share the company "Acme": by company alone 2 comes first, by the full key 6.
class EditTest : public BookTest {
 protected:
  void SetUp() override {
    add({{"LASTNAME", "Adams"},
         {"FIRSTNAME", "Zoe"},
         {"CITY", "Springfield"},
         {"STATE", "Ohio"},
         {"KEY1", "golf"},
         {"UPDATED", "19940105"}});
    add({{"LASTNAME", "Brown"}, {"FIRSTNAME", "Peter"}, {"COMPANY", "Acme"}, {"KEY1", "chess"}});
    add({{"LASTNAME", "Carter"}, {"FIRSTNAME", "Anne"}});
    add({{"LASTNAME", "Davis"}, {"FIRSTNAME", "Mary"}});
    add({{"LASTNAME", "Evans"}, {"FIRSTNAME", "John"}});
    add({{"LASTNAME", "Aaron"}, {"FIRSTNAME", "Ben"}, {"COMPANY", "Acme"}});
    reindex();
  }

  void edit_by_last_name(std::string_view medit) {
    store.set_indexes({std::string(kLastNameIndex)});
    store.go_top();
    EXPECT_TRUE(t.completes([&] { KD_EDIT3(s, medit); }));
    EXPECT_EQ(t.script().pending(), 0u);
  }

  // Down from COMPANY to the named field.
  void down_to(std::string_view field) {
    for (const NameFormField& f : kNameFormFields) {
      if (f.name == field) return;
      t.keys({key::kDown});
    }
    FAIL() << "no field " << field;
  }

  // At the next wait: the form shows record `recno` with the cursor at `row`, `col`.
  void expect_form(int recno, int row = 3, int col = 17) {
    t.check([this, recno, row, col] {
      EXPECT_EQ(t.row(14, 56, 64), "      " + std::to_string(recno) + "/6");
      EXPECT_EQ(t.cursor_row(), row);
      EXPECT_EQ(t.cursor_col(), col);
      EXPECT_TRUE(t.screen().cursor_visible());
    });
  }

  std::string field_of(std::uint32_t recno, std::string_view name) {
    store.select(Area::kB);
    store.go_to(recno);
    return trimmed(store.field(name));
  }

  // The keyword table's (link number, keyword) pairs.
  std::set<std::pair<int, std::string>> keyword_entries() {
    std::set<std::pair<int, std::string>> out;
    store.select(Area::kA);
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      out.insert({static_cast<int>(store.number("COMMON")), trimmed(store.field("KEYWORD"))});
    }
    store.select(Area::kB);
    return out;
  }

  // The records in the order of an index of the address table.
  std::vector<std::uint32_t> order_of(std::string_view index) {
    store.select(Area::kB);
    store.set_indexes({std::string(index)});
    std::vector<std::uint32_t> out;
    for (store.go_top(); !store.eof(); store.skip(1)) out.push_back(store.recno());
    return out;
  }
};

TEST_F(EditTest, FormPictureOpenFieldsInRedOnWhite) {
  t.check([&] {
    EXPECT_FALSE(t->century());
    EXPECT_TRUE(
        t.shows(21, 5, 22, 69,
                {std::string(12, ' ') + "Quit Editing <ESCAPE>   Save Changes <ENTER>" +
                     std::string(9, ' '),
                 std::string(9, ' ') + "Next Record <PAGE DOWN>   Previous Record <PAGE UP>" +
                     std::string(5, ' ')}));
    EXPECT_TRUE(t.coloured(21, 17, 22, 20, {{kBlue, 'b'}}, {"bbbb", "bbbb"}));
    EXPECT_TRUE(t.coloured(21, 60, 21, 60, {{kBlue, 'b'}}, {"b"}));
    // Every open field over its stored width in red, the zip "-" and the telephone
    // templates red too; the date with a two-digit year.
    auto r = [](int n, int rest) { return std::string(n, 'r') + std::string(rest, 'w'); };
    const std::string phone = std::string(16, 'r') + "w" + std::string(14, 'r');
    EXPECT_TRUE(t.coloured(3, 17, 14, 47, {{kRed, 'r'}, {kGrey, 'w'}},
                           {r(30, 1), r(20, 11), r(25, 6), r(30, 1), r(30, 1), r(25, 6), r(20, 11),
                            r(10, 21), phone, phone, phone, r(8, 23)}));
    EXPECT_EQ(t.row(14, 17, 24), "01/05/94");
    EXPECT_EQ(t.row(8, 17, 27), "Springfield");
    EXPECT_TRUE(t.coloured(5, 56, 10, 70, {{kRed, 'r'}}, Picture(6, std::string(15, 'r'))));
    EXPECT_TRUE(t.coloured(17, 15, 19, 64, {{kRed, 'r'}}, Picture(3, std::string(50, 'r'))));
    // "RECORD #" blue, the counter black on white.
    EXPECT_TRUE(t.shows(13, 56, 14, 71, {"    RECORD #    ", "      1/6       "}));
    EXPECT_TRUE(t.coloured(13, 56, 14, 64, {{kBlue, 'b'}, {kBlack, 'n'}, {kGrey, 'w'}},
                           {"wwwwbbbbb", "nnnnnnnnn"}));
  });
  expect_form(1);
  t.keys({key::kEsc});
  edit_by_last_name("adams");
  EXPECT_TRUE(t->century());
  EXPECT_FALSE(t.screen().cursor_visible());
}

TEST_F(EditTest, EscAsTheFirstKeyStillRebuildsEveryIndexAndTheKeywordTable) {
  std::filesystem::remove(dir.path() / "KD_FNAME.NTX");
  store.select(Area::kA);
  store.zap();
  store.select(Area::kB);
  t.keys({key::kEsc});
  edit_by_last_name("brown");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "KD_FNAME.NTX"));
  EXPECT_EQ(store.selected(), Area::kB);
  EXPECT_EQ(order_of(kFirstNameIndex), (std::vector<std::uint32_t>{3u, 6u, 5u, 4u, 2u, 1u}));
  EXPECT_EQ(keyword_entries(), (std::set<std::pair<int, std::string>>{{1, "golf"}, {2, "chess"}}));
}

TEST_F(EditTest, StoredWhenTheCursorLeavesAFieldButEscGivesBackTheFieldUnderIt) {
  down_to("CITY");
  t.type("Newtown").keys({key::kCtrlY, key::kEnter});
  t.type("Texas").keys({key::kEsc});
  edit_by_last_name("adams");
  EXPECT_EQ(field_of(1, "CITY"), "Newtown");
  EXPECT_EQ(field_of(1, "STATE"), "Ohio");
}

TEST_F(EditTest, KeywordChangedBeforePgDnReachesTheKeywordTable) {
  down_to("KEY1");
  t.type("rowing").keys({key::kCtrlY, key::kPgDn});
  expect_form(2);
  t.keys({key::kEsc});
  edit_by_last_name("adams");
  EXPECT_EQ(field_of(1, "KEY1"), "rowing");
  EXPECT_EQ(keyword_entries(),
            (std::set<std::pair<int, std::string>>{{1, "rowing"}, {2, "chess"}}));
}

TEST_F(EditTest, EnterInTheLastFieldBringsTheSameRecordBackAtCompany) {
  down_to("NOTE3");
  t.type("last note").keys({key::kEnter});
  expect_form(4, 3, 17);
  t.check([&] { EXPECT_EQ(t.row(19, 15, 23), "last note"); });
  t.keys({key::kEsc});
  edit_by_last_name("dav");
  EXPECT_EQ(field_of(4, "NOTE3"), "last note");
}

TEST_F(EditTest, PgDnOnTheLastRecordShowsTheNoticeInBlueThenTheRecordAgain) {
  t.keys({key::kPgDn});
  t.check([&] {
    EXPECT_EQ(t.row(22, 18, 61), "You Are At The End Of The File, Hit Any Key.");
    EXPECT_EQ(trimmed(t.row(21, 5, 69)), "");
    EXPECT_TRUE(
        t.coloured(21, 5, 22, 69, {{kBlue, 'b'}}, {std::string(65, 'b'), std::string(65, 'b')}));
    EXPECT_FALSE(t.screen().cursor_visible());
  });
  t.keys({key::kEsc});  // closes the notice only
  expect_form(5);
  t.check([&] {
    EXPECT_EQ(t.row(21, 17, 60), "Quit Editing <ESCAPE>   Save Changes <ENTER>");
    EXPECT_EQ(t.row(22, 14, 64), "Next Record <PAGE DOWN>   Previous Record <PAGE UP>");
    EXPECT_TRUE(t.coloured(22, 14, 22, 15, {{kBlue, 'b'}}, {"bb"}));
    EXPECT_EQ(t.row(5, 17, 21), "Evans");
  });
  t.keys({key::kEsc});
  edit_by_last_name("evans");
}

TEST_F(EditTest, TwoDigitYearMeansNineteenHundred) {
  down_to("UPDATED");
  t.type("070476");  // the last position typed: as Enter, on to KEY1
  t.check([&] { EXPECT_EQ(t.cursor_row(), 5); });
  t.keys({key::kEsc});
  edit_by_last_name("adams");
  store.go_to(1);
  EXPECT_EQ(store.date("UPDATED"), "19760704");
}

// The company index after the rebuild: by company alone after a name search (record order
// within a company), by company, last and first name after a keyword pick.
TEST_F(EditTest, CompanyIndexKeyFollowsTheWayToTheForm) {
  t.keys({key::kEsc});
  edit_by_last_name("carter");
  EXPECT_EQ(order_of(kCompanyIndex), (std::vector<std::uint32_t>{1u, 3u, 4u, 5u, 2u, 6u}));

  store.set_indexes({std::string(kLinkIndex)});
  s.XCOMMON = 3;
  t.keys({key::kEsc});
  EXPECT_TRUE(t.completes([&] { KD_EDIT4(s, "golf"); }));
  EXPECT_EQ(order_of(kCompanyIndex), (std::vector<std::uint32_t>{1u, 3u, 4u, 5u, 6u, 2u}));
}

TEST_F(EditTest, NewLastNameMovesTheRecordSoPgDnGoesOnFromItsNewPlace) {
  down_to("LASTNAME");
  t.type("Dunn").keys({key::kCtrlY, key::kPgDn});
  expect_form(5);  // Evans follows Dunn; Carter followed Brown
  t.keys({key::kPgUp});
  expect_form(2);
  t.keys({key::kEsc});
  edit_by_last_name("brown");
  EXPECT_EQ(order_of(kLastNameIndex), (std::vector<std::uint32_t>{6u, 1u, 3u, 4u, 2u, 5u}));
}

TEST_F(EditTest, MenuPromptsAndANameNotFoundRebuildsNothing) {
  struct Case {
    int digit;
    const char* criteria;
    int left, right, criteria_col, field_col;
    std::uint8_t frame;
  };
  for (const Case c : {Case{'1', "EDIT LAST NAME ->", 12, 66, 14, 32, 0x0D},
                       Case{'2', "EDIT FIRST NAME ->", 12, 66, 14, 33, 0x0D},
                       Case{'3', "EDIT COMPANY NAME ->", 12, 66, 14, 35, 0x0D},
                       Case{'4', "EDIT KEY WORD ->", 11, 68, 13, 30, 0x0A}}) {
    SCOPED_TRACE(c.criteria);
    t.keys({c.digit});
    t.check([this, c] {
      const int w = c.right - c.left - 1;
      std::string line;
      for (int i = 0; i < w; ++i) line += "\u2550";
      std::string middle(static_cast<std::size_t>(w), ' ');
      middle.replace(static_cast<std::size_t>(c.criteria_col - c.left - 1),
                     std::string(c.criteria).size(), c.criteria);
      EXPECT_TRUE(t.shows(
          9, c.left, 11, c.right,
          {"\u2554" + line + "\u2557", "\u2551" + middle + "\u2551", "\u255a" + line + "\u255d"}));
      EXPECT_TRUE(t.coloured(9, c.left, 9, c.right, {{c.frame, 'f'}},
                             {std::string(static_cast<std::size_t>(w + 2), 'f')}));
      EXPECT_TRUE(t.coloured(
          10, c.field_col - 1, 10, c.field_col + 30, {{0x07, 'k'}, {0x1E, 'y'}, {c.frame, 'f'}},
          {"k" + std::string(30, 'y') + (c.right == c.field_col + 30 ? "f" : "k")}));
      EXPECT_EQ(t.cursor_row(), 10);
      EXPECT_EQ(t.cursor_col(), c.field_col);
    });
    t.keys({key::kEsc});
    t.check([this] { EXPECT_TRUE(on_screen("EDIT NAMES BY...")) << t.dump(); });
  }
  store.select(Area::kA);
  store.zap();
  store.select(Area::kB);
  t.keys({'1'}).type("zz").keys({key::kEnter});
  t.check([&] {
    EXPECT_EQ(t.row(7, 23, 53), "There Is No Name On File Called");
    EXPECT_EQ(t.row(8, 23, 25), "ZZ ");
  });
  t.keys({'k'});
  t.check([this] { EXPECT_TRUE(on_screen("EDIT NAMES BY...")); });
  t.keys({'5'});
  EXPECT_TRUE(t.completes([&] { KD_EDIT1(s); }));
  EXPECT_EQ(store.selected(), Area::kB);
  EXPECT_EQ(t.script().pending(), 0u);
  // No rebuild: the keyword table emptied beforehand stays empty.
  store.select(Area::kA);
  EXPECT_EQ(store.reccount(), 0u);
}

}  // namespace
}  // namespace kd::flows_test
