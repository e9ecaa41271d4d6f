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
#include "tests/flows/name_form_picture.h"
#include "tests/flows/prompt_picture.h"

namespace kd::flows_test {
namespace {

using testing::trimmed;

constexpr std::uint8_t kBlue = 0x71;  // "B/W"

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

// Adams, Zoe as the edit form shows it: every field open over its stored width in red on
// white, the marks red too, "RECORD #" and the footer blue; the date with a two-digit year.
TEST_F(EditTest, FormPictureOpenFieldsInRedOnWhite) {
  t.check([&] {
    EXPECT_FALSE(t->century());
    const FormValues adams = {
        {
            "",
            "Zoe",
            "Adams",
            "",
            "",
            "Springfield",
            "Ohio",
            "",
            "",
            "",
            "",
            "01/05/94",
        },
        {"golf"},
        {},
        "      1/6",
        "nnnnnnnnn",
    };
    const FormPicture form = name_form(kEditFooter, adams);
    EXPECT_TRUE(t.shows(0, 0, 24, 79, form.text));
    EXPECT_TRUE(t.coloured(0, 0, 24, 79, kEditLegend, form.colours));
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
    EXPECT_TRUE(t.shows(21, 5, 22, 69, kEndOfFileNotice.text));
    EXPECT_TRUE(t.coloured(21, 5, 22, 69, {{kBlue, 'r'}}, kEndOfFileNotice.colours));
    EXPECT_FALSE(t.screen().cursor_visible());
  });
  t.keys({key::kEsc});  // closes the notice only
  expect_form(5);
  t.check([&] {
    EXPECT_TRUE(t.shows(21, 5, 22, 69, kEditFooter.text));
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

// The edit flow's name prompts in a bright magenta frame over columns 12-66.
const PromptFrame kEditNameFrame = {
    12,
    66,
    0x0D,
    "╔═════════════════════════════════════════════════════╗",
    "╚═════════════════════════════════════════════════════╝",
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffff",
};

TEST_F(EditTest, MenuPromptsAndANameNotFoundRebuildsNothing) {
  const std::vector<Prompt> prompts = {
      {'1',
       kEditNameFrame,
       {
           "║ EDIT LAST NAME ->                                   ║",
           "fkpppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykkkkf",
       },
       32},
      {'2',
       kEditNameFrame,
       {
           "║ EDIT FIRST NAME ->                                  ║",
           "fkppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykkkf",
       },
       33},
      {'3',
       kEditNameFrame,
       {
           "║ EDIT COMPANY NAME ->                                ║",
           "fkppppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykf",
       },
       35},
      {'4',
       kLookUpFrame,
       {
           "║ EDIT KEY WORD ->                                       ║",
           "fkppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykkkkkkkkf",
       },
       30},
  };
  for (const Prompt& prompt : prompts) {
    SCOPED_TRACE(prompt.row10[0]);
    t.keys({prompt.digit});
    t.check([this, &prompt] { EXPECT_TRUE(shows_prompt(t, prompt, 0x1E)); });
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
