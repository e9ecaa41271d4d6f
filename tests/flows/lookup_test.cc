// The look-up flow from its menu: prompts, searches by every key, the keyword pick list
// and the card it leads to, on a small address book with real indexes.
#include "flows/lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/tables.h"
#include "platform/terminal/keys.h"
#include "tests/flows/book_fixture.h"
#include "tests/flows/prompt_picture.h"

namespace kd::flows_test {
namespace {

constexpr std::string_view kMenuTitle = "LOOK UP NAMES BY...";

// Six entries; the keyword table derived from them holds, in keyword order:
//   CHESS    SMITHERS, Anne (3)
//   GOLF     Acme Tools (2), Adams, Zoe (5), Jones, Mary (2), Smith, John (1), Zenith Ltd (5)
//   SAILING  Acme Tools (2), Jones, Mary (2)
class LookupTest : public BookTest {
 protected:
  void SetUp() override {
    add({{"LASTNAME", "Smith"}, {"FIRSTNAME", "John"}, {"KEY1", "golf"}});
    add({{"LASTNAME", "Jones"},
         {"FIRSTNAME", "Mary"},
         {"COMPANY", "Acme Tools"},
         {"KEY1", "Golf"},
         {"KEY2", "sailing"}});
    add({{"LASTNAME", "SMITHERS"}, {"FIRSTNAME", "Anne"}, {"KEY3", "chess"}});
    add({{"LASTNAME", "brown"}, {"FIRSTNAME", "Peter"}, {"COMPANY", "Brown & Sons"}});
    add({{"LASTNAME", "Adams"}, {"FIRSTNAME", "Zoe"}, {"COMPANY", "Zenith Ltd"}, {"KEY1", "golf"}});
    add({{"LASTNAME", "smith"}, {"FIRSTNAME", "Alan"}});
    reindex();
  }

  // At the next wait: the card of record `recno` is up.
  void expect_card(int recno) {
    t.check([this, recno] {
      EXPECT_EQ(t.row(14, 56, 64), "      " + std::to_string(recno) + "/6");
      EXPECT_TRUE(on_screen("Previous Menu <ESCAPE>"));
    });
  }
  // At the next wait: the look-up menu is up.
  void expect_menu() {
    t.check([this] { EXPECT_TRUE(on_screen(kMenuTitle)) << t.dump(); });
  }
  void run_flow() {
    EXPECT_TRUE(t.completes([&] { KD_LOOK1(s); }));
    EXPECT_EQ(store.selected(), Area::kB);
    EXPECT_EQ(t.script().pending(), 0u);
  }
};

TEST_F(LookupTest, EachItemAsksWithItsPromptAndFieldColumn) {
  const std::vector<Prompt> prompts = {
      {'1',
       kLookUpFrame,
       {
           "║ LOOK UP LAST NAME ->                                   ║",
           "fkppppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykkkkf",
       },
       34},
      {'2',
       kLookUpFrame,
       {
           "║ LOOK UP FIRST NAME ->                                  ║",
           "fkpppppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykkkf",
       },
       35},
      {'3',
       kLookUpFrame,
       {
           "║ LOOK UP COMPANY NAME ->                                ║",
           "fkpppppppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykf",
       },
       37},
      {'4',
       kLookUpFrame,
       {
           "║ LOOK UP KEY WORD ->                                    ║",
           "fkpppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykkkkkf",
       },
       33},
  };
  for (const Prompt& prompt : prompts) {
    SCOPED_TRACE(prompt.row10[0]);
    t.keys({prompt.digit});
    t.check([this, &prompt] { EXPECT_TRUE(shows_prompt(t, prompt, 0x1E)); });
    t.keys({key::kEsc});
    expect_menu();
  }
  t.keys({'5'});
  run_flow();
}

// What the typed text finds, by each name key: the card of the first entry whose key
// begins with it (upper-cased, trailing blanks dropped), the not-found box naming it, or
// nothing at all when its first six characters are blank. The menu comes back each time.
TEST_F(LookupTest, SearchTextsByNameKey) {
  struct Case {
    int digit;
    const char* typed;
    int recno;            // the card shown; 0: none
    const char* missing;  // the text the not-found box names; nullptr: no box
  };
  const std::vector<Case> cases = {
      {'1', "smi", 6, nullptr},  // "smith, Alan" comes before "Smith, John"
      {'1', "SMITHE", 3, nullptr},      {'1', "brown", 4, nullptr},
      {'1', "  SMITH", 0, "  SMITH"},    // leading blanks are searched for
      {'1', "      smith", 0, nullptr},  // six blanks first: taken as empty
      {'1', "     x", 0, "     X"},      // five blanks and a letter are searched for
      {'2', "mary", 2, nullptr},        {'3', "ZEN", 5, nullptr},
      {'3', "brown & s", 4, nullptr},   {'3', "zz top", 0, "ZZ TOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("item ") + static_cast<char>(c.digit) + ", typed \"" + c.typed + "\"");
    t.keys({c.digit});
    t.type(c.typed).keys({key::kEnter});
    if (c.recno != 0) {
      expect_card(c.recno);
      t.keys({key::kEsc});
    } else if (c.missing != nullptr) {
      t.check([&] {
        EXPECT_EQ(t.row(7, 23, 53), "There Is No Name On File Called");
        EXPECT_EQ(t.row(8, 23, 23 + static_cast<int>(std::string(c.missing).size()) - 1),
                  c.missing);
      });
      t.keys({'k'});
    }
    expect_menu();
  }
  t.keys({key::kEsc});  // Esc in the menu leaves like "<ESCAPE>"
  run_flow();
}

TEST_F(LookupTest, EscAtThePromptGoesBackToTheMenuWithoutASearch) {
  t.keys({'1'}).type("smith").keys({key::kEsc});
  expect_menu();
  t.keys({'5'});
  run_flow();
}

TEST_F(LookupTest, KeywordPickOpensTheCardOfItsLinkNumber) {
  t.keys({'4'}).type("golf").keys({key::kEnter});
  t.check([&] {
    EXPECT_EQ(t.row(3, 17, 37), "KEYWORD        │ NAME");
    EXPECT_EQ(t.row(5, 17, 43), "Golf           │ Acme Tools");
    EXPECT_EQ(t.row(6, 17, 43), "golf           │ Adams, Zoe");
  });
  t.keys({key::kDown, key::kEnter});  // "Adams, Zoe", link number 5
  expect_card(5);
  t.check([&] { EXPECT_EQ(t.row(5, 17, 21), "Adams"); });
  t.keys({key::kPgDn});  // link order: record 6 comes next
  expect_card(6);
  t.keys({key::kEsc});
  expect_menu();
  t.keys({'5'});
  run_flow();
  EXPECT_EQ(s.XCOMMON, 5);
}

TEST_F(LookupTest, EscInThePickListGoesBackToTheMenuWithoutACard) {
  t.keys({'4'}).type("sail").keys({key::kEnter, key::kDown, key::kEsc});
  t.check([&] {
    EXPECT_TRUE(on_screen(kMenuTitle));
    EXPECT_FALSE(on_screen("RECORD #"));
  });
  t.keys({'5'});
  run_flow();
  EXPECT_EQ(s.XCOMMON, 0);
}

TEST_F(LookupTest, NoKeywordShowsThePickListsBox) {
  t.keys({'4'}).type("bowls").keys({key::kEnter});
  t.check([&] {
    EXPECT_EQ(t.row(11, 23, 56), "There Is No Keyword On File Called");
    EXPECT_EQ(t.row(12, 23, 27), "BOWLS");
  });
  t.keys({'k'});
  expect_menu();
  t.keys({'5'});
  run_flow();
}

// Nothing checks that a keyword entry still names an address record: a stray link number
// leads to the name card's not-found box, which names the typed keyword.
TEST_F(LookupTest, PickedLinkNumberWithoutARecordNamesTheTypedText) {
  store.select(Area::kA);
  store.open_table(kKeywordTable);
  store.append_blank();
  store.replace("COMMON", 99.0);
  store.replace("KEYWORD", "orphan");
  store.replace("NAME", "Nobody, Noone");
  store.build_index(kKeywordKey, kKeywordIndex);
  store.select(Area::kB);

  t.keys({'4'}).type("orph   ").keys({key::kEnter, key::kEnter});
  t.check([&] {
    EXPECT_EQ(t.row(7, 23, 53), "There Is No Name On File Called");
    EXPECT_EQ(t.row(8, 23, 27), "ORPH ");
  });
  t.keys({'k'});
  expect_menu();
  t.keys({'5'});
  run_flow();
  EXPECT_EQ(s.XCOMMON, 99);
}

TEST_F(LookupTest, LeavesOnAClearedScreen) {
  t.keys({'1'}).type("jones").keys({key::kEnter, key::kEsc, '5'});
  run_flow();
  for (int r = 0; r < kRows; ++r) EXPECT_EQ(t.row(r, 0, kCols - 1), std::string(kCols, ' '));
}

// The keyword path hands the pick list the search text as every search seeks it: upper
// case, without its trailing blanks; leading blanks stay and find only keywords that
// begin with blanks.
class KeywordPathTest : public BookTest {};

TEST_F(KeywordPathTest, SeeksTheTrimmedUpperCaseText) {
  struct Entry {
    const char* keyword;
    const char* name;
    double common;
  };
  reindex();  // the address indexes, on an empty address table
  store.select(Area::kA);
  for (const Entry& e : {Entry{"  lead", "Blank, Bob", 1}, Entry{"gardening", "Green, Gus", 2},
                         Entry{"GOLF", "Adams, Zoe", 3}, Entry{"Golf", "Jones, Mary", 4},
                         Entry{"golf", "Smith, John", 5}, Entry{"lead", "Young, Yves", 6}}) {
    store.append_blank();
    store.replace("COMMON", e.common);
    store.replace("KEYWORD", e.keyword);
    store.replace("NAME", e.name);
  }
  store.build_index(kKeywordKey, kKeywordIndex);
  struct Case {
    const char* medit;
    int picked;  // the link number Enter picks; 0: no match
  };
  for (const Case c : {Case{"golf", 3}, Case{"GoL      ", 3}, Case{"g", 2}, Case{"  LEAD", 1},
                       Case{"  lea  ", 1}, Case{"lead", 6}, Case{" golf", 0}, Case{"x", 0}}) {
    SCOPED_TRACE(std::string("search \"") + c.medit + "\"");
    store.select(Area::kA);
    store.set_indexes({std::string(kKeywordIndex)});
    store.go_top();
    SearchFlowState f;
    f.MEDIT = c.medit;
    t.keys({key::kEnter});  // picks the highlighted entry, or closes the no-keyword box
    bool picked = false;
    ASSERT_TRUE(t.completes([&] { picked = pick_keyword(s, f); }));
    EXPECT_EQ(picked, c.picked != 0);
    EXPECT_EQ(s.XCOMMON, c.picked);
  }
}

TEST(SearchText, TrimsTheRightAndRaisesLetters) {
  EXPECT_EQ(search_text("smith   "), "SMITH");
  EXPECT_EQ(search_text("  o'Neil x "), "  O'NEIL X");
  EXPECT_EQ(search_text("      "), "");
  // Only a-z are raised: the code page's accented letters stay as they are.
  const std::string u_umlaut = "\x81";
  EXPECT_EQ(search_text(u_umlaut + "ber"), u_umlaut + "BER");
}

TEST(SearchTextIsEmpty, LooksAtTheFirstSixCharactersOnly) {
  struct Case {
    const char* medit;
    bool empty;
  };
  for (const Case c : {Case{"                               ", true},
                       Case{"      smith                    ", true},
                       Case{"     x                         ", false},
                       Case{"smith                          ", false}}) {
    EXPECT_EQ(search_text_is_empty(c.medit), c.empty) << "\"" << c.medit << "\"";
  }
}

}  // namespace
}  // namespace kd::flows_test
