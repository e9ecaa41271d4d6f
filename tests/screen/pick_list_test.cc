// The keyword pick list on real keyword tables and indexes in a temporary folder.
#include "screen/pick_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "platform/terminal/keys.h"
#include "screen/session.h"
#include "testing/temp_dir.h"
#include "testing/term.h"

namespace kd {
namespace {

using testing::Legend;
using testing::Picture;

// Attribute bytes of the pick list's colours.
constexpr std::uint8_t kBody = 0x74;       // "R/W"
constexpr std::uint8_t kHighlight = 0x1E;  // "GR+/B"
constexpr std::uint8_t kArrow = 0x70;      // "N/W"
constexpr std::uint8_t kGrey = 0x77;       // "W/W", the box fill and the blank arrow
const Legend kLegend = {{kBody, 'r'}, {kHighlight, 'h'}, {kArrow, 'a'}, {kGrey, 'w'}};

struct KeywordEntry {
  std::string keyword;
  std::string name;
  double common;
};

// The row text of an entry as the list shows it: the 15-character keyword, the vertical
// bar, a blank and the name, cut or padded to the window's 47 columns (as UTF-8).
std::string row_text(const KeywordEntry& e) {
  std::string keyword = e.keyword;
  keyword.resize(15, ' ');
  std::string row = keyword + "\u2502 " + e.name;
  const std::size_t glyphs = 17 + e.name.size();
  if (glyphs < 47) row.append(47 - glyphs, ' ');
  return row;
}
const std::string kBlankRow(47, ' ');

// "KEY01" .. "KEYnn" with names "Person 01" .. and link numbers 101 ..
std::vector<KeywordEntry> numbered(int n) {
  std::vector<KeywordEntry> out;
  for (int i = 1; i <= n; ++i) {
    char kw[16];
    char name[24];
    std::snprintf(kw, sizeof kw, "KEY%02d", i);
    std::snprintf(name, sizeof name, "Person %02d", i);
    out.push_back({kw, name, 100.0 + i});
  }
  return out;
}

// Every cell alike (the cursor may stand elsewhere).
bool same_cells(const ScreenBuffer& a, const ScreenBuffer& b) {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (!(a.at(r, c) == b.at(r, c))) return false;
    }
  }
  return true;
}

class PickListTest : public ::testing::Test {
 protected:
  PickListTest() {
    store.set_failure_handler([](const Status& st) { throw std::runtime_error(st.message()); });
  }

  // Writes the keyword table with `entries` (given in index order) in a scrambled record
  // order, builds "KD_KEY.NTX" and leaves it controlling in work area A.
  void make_keywords(std::vector<KeywordEntry> entries) {
    in_order = std::move(entries);
    store.close_all();
    store.select(Area::kA);
    store.create_table("KD_KEY.DAT",
                       {{"COMMON", 'N', 7, 0}, {"KEYWORD", 'C', 15, 0}, {"NAME", 'C', 47, 0}});
    store.open_table("KD_KEY.DAT");
    const std::size_t n = in_order.size();
    recno_of.assign(n, 0);
    const bool scramble = n % 7 != 0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t i = scramble ? (j * 7 + 3) % n : j;
      const KeywordEntry& e = in_order[i];
      store.append_blank();
      store.replace("COMMON", e.common);
      store.replace("KEYWORD", e.keyword);
      store.replace("NAME", e.name);
      recno_of[i] = store.recno();
    }
    store.build_index("UPPER(KEYWORD)+NAME", "KD_KEY.NTX");
    store.set_indexes({"KD_KEY.NTX"});
  }

  std::uint32_t run(std::string_view sought) {
    std::uint32_t result = 99999;
    EXPECT_TRUE(t.completes(
        [&] { result = SKROL(s, "keyword+CHR(179)+' '+NAME", 4, 16, 20, 64, sought); }));
    return result;
  }

  // The window with its arrow column: `top` (1-based position in index order) on the
  // first row, `rows` entries, the arrows as given.
  Picture window(int top, int rows, bool up, bool down) const {
    Picture p;
    for (int r = 0; r < 15; ++r) {
      std::string line = r == 0 && up ? "\u2191" : (r == 14 && down ? "\u2193" : " ");
      line += " ";
      line += r < rows ? row_text(in_order[static_cast<std::size_t>(top - 1 + r)]) : kBlankRow;
      p.push_back(line);
    }
    return p;
  }
  static Picture window_colours(int highlight, bool up, bool down) {
    Picture p;
    for (int r = 1; r <= 15; ++r) {
      std::string line(1, r == 1 && up ? 'a' : (r == 15 && down ? 'a' : 'w'));
      line += 'w';
      line += std::string(47, r == highlight ? 'h' : 'r');
      p.push_back(line);
    }
    return p;
  }
  // Checks the window at the moment the list next waits for a key.
  void expect_window(int top, int rows, int highlight) {
    const bool up = top > 1;
    const bool down = top + rows - 1 < static_cast<int>(in_order.size());
    t.check([=, this] {
      EXPECT_TRUE(t.shows(5, 15, 19, 63, window(top, rows, up, down)));
      EXPECT_TRUE(t.coloured(5, 15, 19, 63, kLegend, window_colours(highlight, up, down)));
    });
  }

  testing::TempDir dir;
  testing::Term t;
  RecordStore store{dir.path()};
  Session s{t.terminal(), store};
  std::vector<KeywordEntry> in_order;
  std::vector<std::uint32_t> recno_of;
};

TEST_F(PickListTest, DrawsItsFixedScreenAndTheFirstPageWithBothArrows) {
  make_keywords(numbered(40));
  expect_window(10, 15, 1);
  t.check([&] {
    EXPECT_TRUE(t.shows(3, 17, 3, 37, {"KEYWORD        \u2502 NAME"}));
    EXPECT_TRUE(t.coloured(3, 17, 3, 37, {{0x76, 'g'}, {kGrey, 'w'}}, {"gggggggwwwwwwwwgwgggg"}));
    EXPECT_TRUE(t.shows(22, 21, 22, 59, {"<ENTER> To Select    <ESCAPE> To Cancel"}));
    EXPECT_TRUE(t.coloured(22, 21, 22, 59, {{0x71, 'b'}, {kGrey, 'w'}},
                           {std::string(17, 'b') + "wwww" + std::string(18, 'b')}));
    // The list waits with the cursor on.
    EXPECT_TRUE(t.screen().cursor_visible());
  });
  t.keys({key::kEsc});
  EXPECT_EQ(run("KEY10"), 0u);
}

TEST_F(PickListTest, FirstPageArrowsFollowTheEntriesOutsideTheWindow) {
  struct Case {
    int entries;
    const char* search;
    int top;
    int rows;
  };
  // The match is the first entry: only the down arrow. A list that fits: no arrows and
  // blank rows below it.
  for (const Case c : {Case{40, "KEY01", 1, 15}, Case{5, "KEY01", 1, 5}, Case{1, "K", 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, search " + c.search);
    make_keywords(numbered(c.entries));
    expect_window(c.top, c.rows, 1);
    t.keys({key::kEsc});
    EXPECT_EQ(run(c.search), 0u);
  }
}

TEST_F(PickListTest, NoMatchShowsTheRedBoxWithTheSoughtTextAndReturnsZero) {
  make_keywords(numbered(3));
  s.XCOMMON = 42;
  t.check([&] {
    std::string line;
    for (int i = 0; i < 48; ++i) line += "\u2550";
    auto inside = [](std::string text) {
      text.insert(0, 7, ' ');
      text.resize(48, ' ');
      return "\u2551" + text + "\u2551";
    };
    EXPECT_TRUE(t.shows(10, 15, 13, 64,
                        {"\u2554" + line + "\u2557", inside("There Is No Keyword On File Called"),
                         inside("ZZ TOP"), "\u255a" + line + "\u255d"}));
    // The panel over rows 10-13, columns 14-65, in red; its black shadow one row down and
    // two columns right; around it the pick list's grey boxes.
    const Legend legend = {{0x4F, 'p'}, {0x4E, 'y'}, {0x4B, 'c'},
                           {0x00, 'k'}, {0x78, 'd'}, {kGrey, 'w'}};
    const std::string panel(52, 'p');
    EXPECT_TRUE(t.coloured(
        10, 14, 14, 67, legend,
        {panel + "dw", std::string(9, 'p') + std::string(34, 'y') + std::string(9, 'p') + "kk",
         std::string(9, 'p') + std::string(6, 'c') + std::string(37, 'p') + "kk", panel + "kk",
         "ww" + std::string(52, 'k')}));
  });
  t.keys({'q'});
  EXPECT_EQ(run("ZZ TOP"), 0u);
  EXPECT_EQ(s.XCOMMON, 42);
}

// A table of key runs from a search: where the window's top entry and the highlight
// stand before Enter, and that Enter picks the highlighted entry.
TEST_F(PickListTest, KeysMoveTheHighlightAndTheWindowAndEnterPicksTheHighlightedEntry) {
  struct Case {
    const char* what;
    const char* search;
    std::vector<int> keys;
    int top;
    int highlight;
  };
  const int D = key::kDown;
  const int U = key::kUp;
  const int PD = key::kPgDn;
  const int PU = key::kPgUp;
  auto times = [](int k, int n) { return std::vector<int>(static_cast<std::size_t>(n), k); };
  auto then = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"Down within the window", "KEY01", {D, D, D}, 1, 4},
      {"Up on row 1 at the first entry", "KEY01", {U}, 1, 1},
      {"Up on row 1 scrolls one entry back", "KEY10", {U}, 9, 1},
      {"Up three times on row 1", "KEY20", {U, U, U}, 17, 1},
      {"Down on the last row scrolls one entry on", "KEY01", times(D, 15), 2, 15},
      {"PgDn turns a page", "KEY01", {PD}, 16, 1},
      {"PgDn keeps the highlighted row", "KEY01", then(times(D, 4), {PD}), 16, 5},
      {"PgUp near the top refills from the first entry", "KEY05", {D, D, PU}, 1, 3},
      {"PgUp on the first page", "KEY01", {D, PU}, 1, 2},
      {"PgUp a whole page back", "KEY31", {PU}, 16, 1},
      {"PgDn onto a short last page moves the highlight up", "KEY01", then(times(D, 10), {PD, PD}),
       31, 10},
      {"PgDn at the last page does nothing", "KEY01", {PD, PD, PD}, 31, 1},
      {"Down on the last occupied row at the last entry", "KEY31", times(D, 10), 31, 10},
      {"Up brings the entry before a last-entry match", "KEY40", {U}, 39, 1},
      {"other keys change nothing", "KEY01", {'x', key::kF1, key::kLeft, key::kHome, 0x20}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_keywords(numbered(40));
    for (int k : c.keys) t.script().key(k);
    const int rows = std::min(15, 40 - c.top + 1);
    expect_window(c.top, rows, c.highlight);
    t.keys({key::kEnter});
    s.XCOMMON = 0;
    const std::size_t picked = static_cast<std::size_t>(c.top + c.highlight - 2);
    EXPECT_EQ(run(c.search), recno_of[picked]);
    EXPECT_EQ(s.XCOMMON, in_order[picked].common);
    EXPECT_EQ(store.recno(), recno_of[picked]);
    // Enter takes the highlight off before the list returns.
    EXPECT_EQ(t.screen().at(4 + c.highlight, 17).attr, kBody);
  }
}

TEST_F(PickListTest, OtherKeysLeaveTheScreenAsItWas) {
  make_keywords(numbered(40));
  ScreenBuffer before;
  t.check([&] { before = t.screen(); });
  t.keys({'a', key::kTab, key::kF10, key::kCtrlHome, key::kEnd});
  t.check([&] { EXPECT_TRUE(same_cells(t.screen(), before)) << t.dump(); });
  t.keys({key::kEsc});
  EXPECT_EQ(run("KEY07"), 0u);
}

TEST_F(PickListTest, MatchOnTheLastEntryThenUpGrowsTheOccupiedRows) {
  make_keywords(numbered(20));
  // One occupied row and 14 blank rows, the up arrow, no down arrow.
  expect_window(20, 1, 1);
  t.keys({key::kUp});
  expect_window(19, 2, 1);
  t.keys({key::kDown});
  expect_window(19, 2, 2);
  t.keys({key::kDown});  // the last entry: nothing moves
  expect_window(19, 2, 2);
  t.keys({key::kEsc});
  EXPECT_EQ(run("KEY20"), 0u);
}

TEST_F(PickListTest, PgDnOntoAShortLastPage) {
  make_keywords(numbered(20));
  t.keys({key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown,
          key::kDown, key::kDown});
  expect_window(1, 15, 10);
  t.keys({key::kPgDn});
  // Entries 16 to 20 fill five rows, the rest is blank, and the highlight moves up from
  // row 10 to the last occupied row.
  expect_window(16, 5, 5);
  t.keys({key::kPgUp});
  expect_window(1, 15, 5);
  t.keys({key::kEsc});
  EXPECT_EQ(run("KEY01"), 0u);
}

TEST_F(PickListTest, EscLeavesXcommonAndTheHighlightAndStaysOnTheWindowTop) {
  make_keywords(numbered(40));
  s.XCOMMON = 7;
  t.keys({key::kPgDn, key::kDown, key::kDown, key::kEsc});
  EXPECT_EQ(run("KEY03"), 0u);
  EXPECT_EQ(s.XCOMMON, 7);
  EXPECT_EQ(store.recno(), recno_of[17]);  // KEY18 on the window's top row
  EXPECT_EQ(t.screen().at(7, 17).attr, kHighlight);
}

TEST_F(PickListTest, SingleEntryIgnoresMovementAndEnterPicksIt) {
  make_keywords({{"SAILING", "Jones, Mary", 12}});
  ScreenBuffer before;
  t.check([&] { before = t.screen(); });
  t.keys({key::kUp, key::kDown, key::kPgUp, key::kPgDn});
  t.check([&] { EXPECT_TRUE(same_cells(t.screen(), before)) << t.dump(); });
  t.keys({key::kEnter});
  EXPECT_EQ(run("SAIL"), recno_of[0]);
  EXPECT_EQ(s.XCOMMON, 12);
}

TEST_F(PickListTest, FillBoxPaintsFromFloorBlanksTheRestAndStaysOnFloor) {
  make_keywords(numbered(20));
  store.seek("KEY18");
  const std::uint32_t floor = store.recno();
  const auto expr = store.compile("keyword+CHR(179)+' '+NAME");
  t->set_colour("R/W");
  t->set_cursor(false);
  EXPECT_EQ(FILL_BOX(s, *expr, 4, 16, 20, 64, floor), 3);
  EXPECT_EQ(store.recno(), floor);
  EXPECT_TRUE(t.screen().cursor_visible());
  Picture rows;
  for (int r = 0; r < 15; ++r)
    rows.push_back(r < 3 ? row_text(in_order[static_cast<std::size_t>(17 + r)]) : kBlankRow);
  EXPECT_TRUE(t.shows(5, 17, 19, 63, rows));
  EXPECT_TRUE(t.coloured(5, 17, 19, 63, kLegend, Picture(15, std::string(47, 'r'))));
}

}  // namespace
}  // namespace kd
