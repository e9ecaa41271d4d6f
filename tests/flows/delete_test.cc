// The delete flow: its prompts, the deletion card and its question, and what is left on
// disk after a deletion, on a small address book with real indexes.
#include "flows/delete.h"

#include <gtest/gtest.h>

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

using testing::Legend;
using testing::trimmed;

constexpr std::uint8_t kBlue = 0x71;  // "B/W"
constexpr std::uint8_t kRed = 0x74;   // "R/W"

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

TEST_F(DeleteTest, PromptFramesRedToColumn67AndGreenToColumn68) {
  struct Case {
    int digit;
    const char* criteria;
    int right, field_col;
    std::uint8_t frame, field;
  };
  for (const Case c : {Case{'1', "DELETE LAST NAME ->", 67, 33, 0x04, 0x4E},
                       Case{'2', "DELETE FIRST NAME ->", 67, 34, 0x04, 0x4E},
                       Case{'3', "DELETE COMPANY NAME ->", 67, 36, 0x04, 0x4E},
                       Case{'4', "DELETE KEY WORD ->", 68, 32, 0x0A, 0x1E}}) {
    SCOPED_TRACE(c.criteria);
    t.keys({c.digit});
    t.check([this, c] {
      const int w = c.right - 12;
      std::string line;
      for (int i = 0; i < w; ++i) line += "\u2550";
      std::string middle(static_cast<std::size_t>(w), ' ');
      middle.replace(1, std::string(c.criteria).size(), c.criteria);
      EXPECT_TRUE(t.shows(
          9, 11, 11, c.right,
          {"\u2554" + line + "\u2557", "\u2551" + middle + "\u2551", "\u255a" + line + "\u255d"}));
      EXPECT_EQ(t.row(9, c.right + 1, c.right + 1), " ");
      const std::size_t len = std::string(c.criteria).size();
      std::string row10 = "f" + std::string(static_cast<std::size_t>(w), 'k') + "f";
      row10.replace(2, len, len, 'p');
      row10.replace(static_cast<std::size_t>(c.field_col - 11), 30, 30, 'y');
      EXPECT_TRUE(
          t.coloured(9, 11, 11, c.right, {{c.frame, 'f'}, {0x0F, 'p'}, {c.field, 'y'}, {0x07, 'k'}},
                     {std::string(row10.size(), 'f'), row10, std::string(row10.size(), 'f')}));
      EXPECT_EQ(t.cursor_col(), c.field_col);
    });
    t.keys({key::kEsc});
    expect_menu();
  }
  t.keys({'5'});
  run_flow();
}

TEST_F(DeleteTest, CardColoursAndTheQuestionBox) {
  t.check([&] {
    EXPECT_FALSE(t.screen().cursor_visible());
    EXPECT_EQ(t.row(5, 17, 21), "Davis");
    EXPECT_TRUE(t.coloured(5, 17, 5, 41, {{kRed, 'r'}}, {std::string(25, 'r')}));
    EXPECT_TRUE(t.coloured(10, 22, 10, 26, {{kRed, 'r'}}, {"rrrrr"}));
    EXPECT_TRUE(t.coloured(11, 17, 11, 32, {{kRed, 'r'}}, {std::string(16, 'r')}));
    EXPECT_TRUE(t.coloured(13, 60, 13, 67, {{kBlue, 'b'}}, {std::string(8, 'b')}));
    EXPECT_TRUE(t.coloured(21, 27, 22, 30, {{kBlue, 'b'}}, {"bbbb", "bbbb"}));
  });
  t.keys({key::kEsc});
  t.check([&] {
    std::string top;
    for (int i = 0; i < 28; ++i) top += "\u2550";
    EXPECT_TRUE(t.shows(12, 43, 14, 72,
                        {"\u2554" + top + "\u2557", "\u2551 Delete This Record? Y/N  N \u2551",
                         "\u255a" + top + "\u255d"}));
    // Frame and body bright white on blue, the question yellow on blue, the answer bright
    // green on black; the shadow black on black two columns right and one row down.
    const Legend legend = {{0x1F, 'w'}, {0x1E, 'q'}, {0x0A, 'a'}, {0x00, 's'}};
    EXPECT_TRUE(t.coloured(
        12, 43, 14, 72, legend,
        {std::string(30, 'w'), "ww" + std::string(24, 'q') + "waww", std::string(30, 'w')}));
    EXPECT_TRUE(t.coloured(13, 73, 15, 74, legend, {"ss", "ss", "ss"}));
    EXPECT_TRUE(t.coloured(15, 45, 15, 74, legend, {std::string(30, 's')}));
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
