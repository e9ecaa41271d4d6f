// SCROLL on a screen rectangle in each direction and the regions it leaves alone; PAD.
#include "screen/scroll_pad.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/screen/kit_session.h"

namespace kd {
namespace {

using kit_test::KitSession;

// pattern() sets this colour after filling the screen, so blanks that show it prove SCROLL takes
// the colour standing at the call and not the attributes of the cells around the region.
constexpr std::uint8_t kBlank = 0x4F;  // "W+/R", the standard colour at the call

// Row r holds the letter 'A' + r in every cell, in attribute 0x20 + r, so that a moved
// row shows where it came from by both.
std::uint8_t row_attr(int r) { return static_cast<std::uint8_t>(0x20 + r); }

void pattern(KitSession& k) {
  ScreenBuffer& scr = k.t.terminal().screen();
  // Fills every cell; the cursor is then parked at row 12, column 40 so each test can check that
  // SCROLL leaves it there.
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) scr.put(r, c, static_cast<std::uint8_t>('A' + r), row_attr(r));
  }
  scr.set_cursor(12, 40);
  // Set after the fill, so it touches only what SCROLL writes.
  k.t->set_colour("W+/R");
}

TEST(Scroll, MovesTheRegionsRowsAndBlanksWhatOpens) {
  struct Case {
    int lines;
    std::string source;  // for region rows 5..9: the row each came from, or ' ' for blank
  };
  // Positive counts move rows up: with 1, region row 5 takes row 6's 'G' and row 9 opens blank.
  // Negative counts move rows down. Zero, and any count at least the region's five rows (up to
  // INT_MAX and INT_MIN), blanks the whole region.
  const std::vector<Case> cases = {
      {0, "     "},   {1, "GHIJ "},       {2, "HIJ  "},       {4, "J    "},  {5, "     "},
      {99, "     "},  {-1, " FGHI"},      {-2, "  FGH"},      {-4, "    F"}, {-5, "     "},
      {-99, "     "}, {INT_MAX, "     "}, {INT_MIN, "     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lines " + std::to_string(c.lines));
    KitSession k;
    pattern(k);
    SCROLL(k.s, 5, 10, 9, 20, c.lines);
    for (int r = 0; r < kRows; ++r) {
      for (int col = 0; col < kCols; ++col) {
        // Cells outside rows 5-9 and columns 10-20 must keep the letter and attribute pattern gave
        // them.
        const bool inside = r >= 5 && r <= 9 && col >= 10 && col <= 20;
        const char from =
            inside ? c.source[static_cast<std::size_t>(r - 5)] : static_cast<char>('A' + r);
        // The source letter maps back to its row through from - 'A': 'G' gives row 6 and attribute
        // 0x26.
        const Cell want = from == ' ' ? Cell{' ', kBlank}
                                      : Cell{static_cast<std::uint8_t>(from), row_attr(from - 'A')};
        ASSERT_EQ(k.t.screen().at(r, col), want) << "row " << r << ", column " << col;
      }
    }
    EXPECT_EQ(k.t.cursor_row(), 12);
    EXPECT_EQ(k.t.cursor_col(), 40);
  }
}

TEST(Scroll, WholeScreen) {
  KitSession k;
  pattern(k);
  // Scrolling the full screen by one: row 0 shows 'B', row 23 shows 'Y', and row 24 opens blank in
  // kBlank.
  SCROLL(k.s, 0, 0, 24, 79, 1);
  EXPECT_EQ(k.t.row(0, 0, 79), std::string(80, 'B'));
  EXPECT_EQ(k.t.row(23, 0, 79), std::string(80, 'Y'));
  EXPECT_EQ(k.t.row(24, 0, 79), std::string(80, ' '));
  EXPECT_EQ(k.t.screen().at(24, 79).attr, kBlank);
}

TEST(Scroll, LeavesRegionsOffTheScreenOrThinnerThanTwoAlone) {
  struct Case {
    const char* name;
    int top, left, bottom, right;
  };
  // Each region is one row or column wide, inverted, or past a screen edge. Even count 0, which
  // blanks a valid region, must leave these screens identical.
  const std::vector<Case> cases = {
      {"one row", 5, 10, 5, 20},
      {"one column", 5, 10, 9, 10},
      {"top below bottom", 9, 10, 5, 20},
      {"left right of right", 5, 20, 9, 10},
      {"row -1", -1, 0, 5, 5},
      {"column -1", 0, -1, 5, 5},
      {"row 25", 20, 0, 25, 5},
      {"column 80", 0, 70, 5, 80},
  };
  for (const Case& c : cases) {
    for (int lines : {0, 1, -1}) {
      SCOPED_TRACE(std::string(c.name) + ", lines " + std::to_string(lines));
      KitSession k;
      pattern(k);
      const ScreenBuffer before = k.t.screen();
      SCROLL(k.s, c.top, c.left, c.bottom, c.right, lines);
      EXPECT_TRUE(k.t.screen() == before);
    }
  }
}

TEST(Pad, CutsOrPadsToExactlyTheLength) {
  struct Case {
    std::string_view text;
    int length;
    std::string_view result;
  };
  // Lengths of zero or below give an empty string; padding adds spaces and keeps the text's own
  // spaces.
  const std::vector<Case> cases = {
      {"abc", 5, "abc  "}, {"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"", 2, "  "},
      {" a ", 4, " a  "},  {"abc", 0, ""},       {"abc", -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PAD(c.text, c.length), c.result) << "\"" << c.text << "\", " << c.length;
  }
}

}  // namespace
}  // namespace kd
