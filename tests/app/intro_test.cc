// The title screen: its border, version box, shadow and credit at their places and
// colours, the block letters within their areas in the stroke style, and the one key.
#include "app/kd_intro.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "tests/screen/kit_session.h"

namespace kd {
namespace {

using kit_test::KitSession;
using testing::Legend;
using testing::Picture;

constexpr std::uint8_t kBlock = 219;
constexpr std::uint8_t kShade = 177;
constexpr Cell kBackground{kShade, 0x0D};  // "BR+/N"
constexpr Cell kBorder{kBlock, 0x0E};      // "GR+/N"
constexpr Cell kWhite{kBlock, 0x0F};       // "W+/N"
constexpr Cell kShadow{kBlock, 0x00};      // "N/N"

// The finished picture, taken while the title screen waits for its key.
ScreenBuffer title_picture(KitSession& k) {
  ScreenBuffer shown;
  k.t.check([&] { shown = k.t.screen(); }).keys({key::kEnter});
  EXPECT_TRUE(k.t.completes([&] { KD_INTRO(k.s); }));
  return shown;
}

class TitleScreen : public ::testing::Test {
 protected:
  void SetUp() override { shown_ = title_picture(k_); }
  const Cell& at(int row, int col) const { return shown_.at(row, col); }

  KitSession k_;
  ScreenBuffer shown_;
};

TEST_F(TitleScreen, SolidBorderWithoutShade) {
  for (int col = 0; col < kCols; ++col) {
    EXPECT_EQ(at(0, col), kBorder) << "row 0, column " << col;
    EXPECT_EQ(at(24, col), kBorder) << "row 24, column " << col;
  }
  for (int row = 1; row < 24; ++row) {
    EXPECT_EQ(at(row, 0), kBorder) << "row " << row;
    EXPECT_EQ(at(row, 79), kBorder) << "row " << row;
  }
}

TEST_F(TitleScreen, VersionBoxWithItsShadowAndTheCredit) {
  // Rows 13 to 17, columns 56 to 74: the box and its shadow with a column of the
  // background on each side.
  const Picture text = {
      "▒╔═════════════╗▒▒▒", "▒║ Version 1.4 ║  ▒", "▒║ Summer 1994 ║  ▒",
      "▒╚═════════════╝  ▒", "▒▒▒               ▒",
  };
  // m background, f "W+/B" frame, v "GR+/B" texts, s the shadow in the default colours.
  const Legend legend = {{0x0D, 'm'}, {0x1F, 'f'}, {0x1E, 'v'}, {0x07, 's'}};
  const Picture colours = {
      "mfffffffffffffffmmm", "mfvvvvvvvvvvvvvfssm", "mfvvvvvvvvvvvvvfssm",
      "mfffffffffffffffssm", "mmmsssssssssssssssm",
  };
  EXPECT_TRUE(testing::same_picture(testing::text(shown_, 13, 56, 17, 74), text));
  EXPECT_TRUE(testing::same_picture(testing::attrs(shown_, 13, 56, 17, 74, legend), colours));

  EXPECT_EQ(testing::text_row(shown_, 23, 31, 48), "▒  Lem Tarrowby  ▒");
  const Legend credit = {{0x0D, 'm'}, {0x71, 'c'}};  // "B/W"
  EXPECT_TRUE(testing::same_picture(testing::attrs(shown_, 23, 31, 23, 48, credit),
                                    {"mccccccccccccccccm"}));
  EXPECT_FALSE(shown_.cursor_visible());
}

// The areas of the two lines of block letters: rows and columns, inclusive.
struct Area {
  int top, left, bottom, right;
  bool holds(int row, int col) const {
    return row >= top && row <= bottom && col >= left && col <= right;
  }
};
constexpr Area kFirstLine{2, 4, 8, 73};
constexpr Area kSecondLine{11, 16, 18, 51};
constexpr Area kVersionBox{13, 57, 17, 73};
constexpr Area kCredit{23, 32, 23, 47};

TEST_F(TitleScreen, EveryOtherCellIsShadeAndLettersStayInTheirAreas) {
  int letter_cells = 0;
  for (int row = 1; row < 24; ++row) {
    for (int col = 1; col < 79; ++col) {
      if (kVersionBox.holds(row, col) || kCredit.holds(row, col)) continue;
      const Cell& c = at(row, col);
      if (kFirstLine.holds(row, col) || kSecondLine.holds(row, col)) {
        EXPECT_TRUE(c == kBackground || c == kWhite || c == kShadow)
            << "row " << row << ", column " << col;
        if (c != kBackground) ++letter_cells;
      } else {
        EXPECT_EQ(c, kBackground) << "row " << row << ", column " << col;
      }
    }
  }
  EXPECT_GT(letter_cells, 200);
}

TEST_F(TitleScreen, EveryStrokeKeepsItsShadowOnItsRight) {
  for (int row = 1; row < 24; ++row) {
    for (int col = 1; col < 79; ++col) {
      const Cell& c = at(row, col);
      if (c == kWhite && at(row, col + 1) != kWhite) {
        EXPECT_EQ(at(row, col + 1), kShadow)
            << "white run ends at row " << row << ", column " << col << " without a shadow";
      }
      if (c == kShadow) {
        EXPECT_EQ(at(row, col - 1), kWhite)
            << "shadow at row " << row << ", column " << col << " without white on its left";
      }
    }
  }
}

TEST_F(TitleScreen, LetterHeights) {
  const auto white_in = [&](int row, int left, int right) {
    int n = 0;
    for (int col = left; col <= right; ++col) n += at(row, col) == kWhite ? 1 : 0;
    return n;
  };
  // First line: tall letters reach row 2, short ones start on row 4; all end on row 8.
  EXPECT_GT(white_in(2, 4, 73), 0);
  EXPECT_GT(white_in(8, 4, 73), white_in(2, 4, 73));
  EXPECT_GT(white_in(4, 4, 73), white_in(3, 4, 73)) << "the short letters' tops";
  // The hyphen: on row 6, its shadow at column 73 ending the line; nothing else reaches
  // that column.
  EXPECT_EQ(at(6, 72), kWhite);
  EXPECT_EQ(at(6, 73), kShadow);
  for (int row = 2; row <= 8; ++row) {
    if (row != 6) {
      EXPECT_EQ(at(row, 73), kBackground) << "row " << row;
    }
  }
  // Second line: only the first letter reaches row 11; the others start on row 12.
  EXPECT_GT(white_in(11, 16, 51), 0);
  EXPECT_GT(white_in(12, 16, 51), white_in(11, 16, 51));
  EXPECT_GT(white_in(18, 16, 51), 0);
  // The i's dot: a column white on row 12, free on row 13 and white again from row 14.
  bool dotted = false;
  for (int col = 16; col <= 51; ++col) {
    if (at(12, col) == kWhite && at(13, col) == kBackground && at(14, col) == kWhite &&
        at(18, col) == kWhite && at(11, col) == kBackground) {
      dotted = true;
    }
  }
  EXPECT_TRUE(dotted) << "no dotted stem in the second line";
}

TEST(TitleScreenKey, AnyKeyEndsItAndIsConsumed) {
  for (int code : {int{'1'}, key::kEnter, key::kEsc, key::kUp, key::kF1, int{' '}}) {
    SCOPED_TRACE(code);
    KitSession k;
    k.t.keys({code, 'n'});
    ASSERT_TRUE(k.t.completes([&] { KD_INTRO(k.s); }));
    EXPECT_EQ(k.t->inkey(false), 'n') << "the title screen's key reached the next reader";
    EXPECT_FALSE(k.t.screen().cursor_visible());
  }
}

TEST(TitleScreenKey, TouchesNoFile) {
  KitSession k;
  k.t.keys({key::kEnter});
  ASSERT_TRUE(k.t.completes([&] { KD_INTRO(k.s); }));
  EXPECT_TRUE(std::filesystem::is_empty(k.dir.path()));
}

}  // namespace
}  // namespace kd
