// The delete flow: its prompts, the deletion card and its question, and what is left on
// disk after a deletion, on a small address book with real indexes.
#include "flows/delete.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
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

using testing::Legend;
using testing::trimmed;

// (link number, keyword, display name)
using KeywordEntry = std::tuple<int, std::string, std::string>;

// Last-name order: Adams 3, Brown 1, Carter 4, Davis 2. The keyword table holds
//   golf: Adams (3), Brown (1), Davis (2); sailing: Brown (1); chess: Carter (4).
class DeleteTest : public BookTest {
 protected:
  void SetUp() override { fill(); }
  void fill() {
    add({{"LASTNAME", "Brown"}, {"FIRSTNAME", "Peter"}, {"KEY1", "golf"}, {"KEY2", "sailing"}});
    add({{"LASTNAME", "Davis"}, {"FIRSTNAME", "Mary"}, {"KEY3", "golf"}});
    add({{"LASTNAME", "Adams"}, {"FIRSTNAME", "Zoe"}, {"KEY1", "golf"}});
    add({{"LASTNAME", "Carter"}, {"FIRSTNAME", "Anne"}, {"KEY1", "chess"}});
    reindex();
  }

  void run_flow() {
    EXPECT_TRUE(t.completes([&] { KD_DELE1(s); }));
    EXPECT_EQ(store.selected(), Area::kB);
    EXPECT_EQ(t.script().pending(), 0u);
  }
  void expect_menu() {
    t.check([this] { EXPECT_TRUE(on_screen("DELETE NAMES BY...")) << t.dump(); });
  }

  // Last names in record order, each record's COMMON checked against its number.
  std::vector<std::string> last_names() {
    std::vector<std::string> out;
    store.select(Area::kB);
    store.close_indexes();
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      EXPECT_EQ(store.number("COMMON"), r);
      out.push_back(trimmed(store.field("LASTNAME")));
    }
    return out;
  }
  std::set<KeywordEntry> keyword_entries() {
    std::set<KeywordEntry> out;
    store.select(Area::kA);
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      out.insert({static_cast<int>(store.number("COMMON")), trimmed(store.field("KEYWORD")),
                  trimmed(store.field("NAME"))});
    }
    store.select(Area::kB);
    return out;
  }
  // The number of entries an index of an area walks through.
  int walk(Area area, std::string_view index) {
    store.select(area);
    store.set_indexes({std::string(index)});
    int n = 0;
    for (store.go_top(); !store.eof(); store.skip(1)) ++n;
    store.select(Area::kB);
    return n;
  }
};

// Enter keeps the default N, Esc gives it back, n is typed; a refused letter changes
// nothing. Each time the delete menu comes back, not the card.
TEST_F(DeleteTest, AnswersOtherThanYesDeleteNothing) {
  for (const std::vector<int>& answer :
       {std::vector<int>{key::kEnter}, std::vector<int>{key::kEsc}, std::vector<int>{'x', 'n'}}) {
    t.keys({'1'}).type("brown").keys({key::kEnter, key::kEsc});
    t.check([&] {
      EXPECT_EQ(t.row(13, 45, 70), "Delete This Record? Y/N  N");
      EXPECT_TRUE(t.screen().cursor_visible());
      EXPECT_EQ(t.cursor_col(), 70);
    });
    for (int k : answer) t.script().key(k);
    expect_menu();
  }
  t.keys({'5'});
  run_flow();
  EXPECT_EQ(last_names(), (std::vector<std::string>{"Brown", "Davis", "Adams", "Carter"}));
  EXPECT_EQ(keyword_entries().size(), 5u);
}

// Whatever the way to the card, the entry on the screen when Esc was pressed goes, with
// every keyword entry of it; the rest is renumbered and derived afresh.
TEST_F(DeleteTest, DeletesTheEntryOnTheScreenAndRenumbersTheRest) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // from the delete menu to the card's Esc
    std::vector<std::string> left;
    std::set<KeywordEntry> keywords;
  };
  const int PD = key::kPgDn;
  const int PU = key::kPgUp;
  const std::vector<Case> cases = {
      {"last name, paged on to Davis and back to Brown",
       {'1', 'b', 'r', key::kEnter, PD, PD, PU, PU},
       {"Davis", "Adams", "Carter"},
       {{1, "golf", "Davis, Mary"}, {2, "golf", "Adams, Zoe"}, {3, "chess", "Carter, Anne"}}},
      {"first name, the first",
       {'2', 'a', 'n', 'n', 'e', key::kEnter},
       {"Brown", "Davis", "Adams"},
       {{1, "golf", "Brown, Peter"},
        {1, "sailing", "Brown, Peter"},
        {2, "golf", "Davis, Mary"},
        {3, "golf", "Adams, Zoe"}}},
      {"keyword golf, second pick (Brown), paged in link order to Davis",
       {'4', 'g', 'o', key::kEnter, key::kDown, key::kEnter, PD},
       {"Brown", "Adams", "Carter"},
       {{1, "golf", "Brown, Peter"},
        {1, "sailing", "Brown, Peter"},
        {2, "golf", "Adams, Zoe"},
        {3, "chess", "Carter, Anne"}}},
      {"keyword sailing: the whole entry goes",
       {'4', 's', key::kEnter, key::kEnter},
       {"Davis", "Adams", "Carter"},
       {{1, "golf", "Davis, Mary"}, {2, "golf", "Adams, Zoe"}, {3, "chess", "Carter, Anne"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh book for each case.
    store.select(Area::kB);
    store.zap();
    fill();
    for (int k : c.keys) t.script().key(k);
    t.keys({key::kEsc, 'y'});  // the one position filled: the read ends
    expect_menu();
    t.keys({'5'});
    run_flow();
    EXPECT_EQ(last_names(), c.left);
    EXPECT_EQ(keyword_entries(), c.keywords);
    EXPECT_EQ(walk(Area::kB, kLastNameIndex), 3);
    EXPECT_EQ(walk(Area::kB, kLinkIndex), 3);
    EXPECT_EQ(walk(Area::kA, kKeywordIndex), static_cast<int>(c.keywords.size()));
  }
}

TEST_F(DeleteTest, DeletingTheOnlyEntryLeavesEverythingEmpty) {
  store.select(Area::kB);
  store.zap();
  add({{"LASTNAME", "Only"}, {"KEY1", "golf"}});
  reindex();
  t.keys({'1'}).type("o").keys({key::kEnter});
  t.keys({key::kEsc, 'Y'});
  expect_menu();
  t.keys({'5'});
  run_flow();
  EXPECT_EQ(store.reccount(), 0u);
  EXPECT_TRUE(keyword_entries().empty());
  for (std::string_view index : {kLastNameIndex, kFirstNameIndex, kCompanyIndex, kLinkIndex}) {
    EXPECT_EQ(walk(Area::kB, index), 0) << index;
  }
  EXPECT_EQ(walk(Area::kA, kKeywordIndex), 0);
}

// The delete flow's name prompts in a red frame over columns 11-67, their search field
// yellow on red.
const PromptFrame kDeleteNameFrame = {
    11,
    67,
    0x04,
    "╔═══════════════════════════════════════════════════════╗",
    "╚═══════════════════════════════════════════════════════╝",
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
};

TEST_F(DeleteTest, PromptFramesRedToColumn67AndGreenToColumn68) {
  const std::vector<Prompt> prompts = {
      {'1',
       kDeleteNameFrame,
       {
           "║ DELETE LAST NAME ->                                   ║",
           "fkpppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykkkkf",
       },
       33},
      {'2',
       kDeleteNameFrame,
       {
           "║ DELETE FIRST NAME ->                                  ║",
           "fkppppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykkkf",
       },
       34},
      {'3',
       kDeleteNameFrame,
       {
           "║ DELETE COMPANY NAME ->                                ║",
           "fkppppppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykf",
       },
       36},
      {'4',
       kLookUpFrame,
       {
           "║ DELETE KEY WORD ->                                     ║",
           "fkppppppppppppppppppkyyyyyyyyyyyyyyyyyyyyyyyyyyyyyykkkkkkf",
       },
       32},
  };
  for (const Prompt& prompt : prompts) {
    SCOPED_TRACE(prompt.row10[0]);
    t.keys({prompt.digit});
    t.check([this, &prompt] {
      const bool keyword = &prompt.frame == &kLookUpFrame;
      EXPECT_TRUE(shows_prompt(t, prompt, keyword ? 0x1E : 0x4E));
      EXPECT_EQ(t.row(9, prompt.frame.right + 1, prompt.frame.right + 1), " ");
    });
    t.keys({key::kEsc});
    expect_menu();
  }
  t.keys({'5'});
  run_flow();
}

// Davis, Mary as the deletion card shows it: values and marks red on white, "RECORD #"
// and the footer blue. After Esc the question box: frame and body bright white on blue
// (b), the question yellow on blue (q), the answer bright green on black (a), the
// shadow black (s) two columns right and one row down over the form (w, l).
TEST_F(DeleteTest, CardColoursAndTheQuestionBox) {
  t.check([&] {
    EXPECT_FALSE(t.screen().cursor_visible());
    const FormValues davis = {
        {
            "",
            "Mary",
            "Davis",
        },
        {
            "",
            "",
            "golf",
        },
        {},
        "      2/4",
        "nnnnnnnnn",
    };
    const FormPicture card = name_form(kCardFooter, davis);
    EXPECT_TRUE(t.shows(0, 0, 24, 79, card.text));
    EXPECT_TRUE(t.coloured(0, 0, 24, 79, kEditLegend, card.colours));
  });
  t.keys({key::kEsc});
  t.check([&] {
    EXPECT_TRUE(t.shows(12, 43, 15, 74,
                        {
                            "╔════════════════════════════╗  ",
                            "║ Delete This Record? Y/N  N ║  ",
                            "╚════════════════════════════╝  ",
                            "──                              ",
                        }));
    const Legend legend = {{0x1F, 'b'}, {0x1E, 'q'}, {0x0A, 'a'},
                           {0x00, 's'}, {0x77, 'w'}, {0x7F, 'l'}};
    EXPECT_TRUE(t.coloured(12, 43, 15, 74, legend,
                           {
                               "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbww",
                               "bbqqqqqqqqqqqqqqqqqqqqqqqqbabbss",
                               "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbss",
                               "llssssssssssssssssssssssssssssss",
                           }));
    EXPECT_TRUE(t.screen().cursor_visible());
  });
  t.keys({'n'});
  store.set_indexes({std::string(kLastNameIndex)});
  EXPECT_TRUE(t.completes([&] { KD_DELE3(s, "dav"); }));
  EXPECT_TRUE(t->century());
  EXPECT_TRUE(t.screen().cursor_visible());
  EXPECT_EQ(t.script().pending(), 0u);
  EXPECT_EQ(last_names().size(), 4u);
}

}  // namespace
}  // namespace kd::flows_test
