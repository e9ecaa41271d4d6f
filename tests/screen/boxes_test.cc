// OUTBOX and INBOX: the light grey fill, the frame one column inside the rectangle, the
// two shades by side, the small rectangles, and the colour they leave set.
#include "screen/boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/screen/kit_session.h"

namespace kd {
namespace {

using kit_test::KitSession;
using testing::Legend;
using testing::Picture;

constexpr std::uint8_t kOutside = 0x1E;  // what the screen held before the box
constexpr std::uint8_t kFill = 0x77;     // "W/W"
constexpr std::uint8_t kLight = 0x7F;    // "W+/W"
constexpr std::uint8_t kDark = 0x78;     // "N+/W"
const Legend kLegend = {{kOutside, 'o'}, {kFill, 'g'}, {kLight, 'L'}, {kDark, 'D'}};

std::string times(int n, std::string_view s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void fill_screen(KitSession& k) { k.t.terminal().screen().fill('.', kOutside); }

TEST(Boxes, OutboxFullScreenPanel) {
  KitSession k;
  fill_screen(k);
  OUTBOX(k.s, 1, 1, 23, 78);

  Picture text = {times(80, ".")};
  text.push_back(". ┌" + times(74, "─") + "┐ .");
  for (int row = 2; row <= 22; ++row) text.push_back(". │" + times(74, " ") + "│ .");
  text.push_back(". └" + times(74, "─") + "┘ .");
  text.push_back(times(80, "."));
  EXPECT_TRUE(k.t.shows(0, 0, 24, 79, text));

  // Raised: top and left bright, bottom and right dark; the corners follow their sides.
  Picture colours = {times(80, "o")};
  colours.push_back("ogL" + times(74, "L") + "Dgo");
  for (int row = 2; row <= 22; ++row) colours.push_back("ogL" + times(74, "g") + "Dgo");
  colours.push_back("ogL" + times(74, "D") + "Dgo");
  colours.push_back(times(80, "o"));
  EXPECT_TRUE(k.t.coloured(0, 0, 24, 79, kLegend, colours));
  EXPECT_EQ(k.t->colours().standard, kDark) << "left at the second shade";
}

TEST(Boxes, InboxSwapsTheShades) {
  KitSession k;
  fill_screen(k);
  INBOX(k.s, 2, 14, 15, 49);  // the name form's first sunken box

  Picture text = {times(38, ".")};
  text.push_back(". ┌" + times(32, "─") + "┐ .");
  for (int row = 3; row <= 14; ++row) text.push_back(". │" + times(32, " ") + "│ .");
  text.push_back(". └" + times(32, "─") + "┘ .");
  text.push_back(times(38, "."));
  EXPECT_TRUE(k.t.shows(1, 13, 16, 50, text));

  Picture colours = {times(38, "o")};
  colours.push_back("ogD" + times(32, "D") + "Lgo");
  for (int row = 3; row <= 14; ++row) colours.push_back("ogD" + times(32, "g") + "Lgo");
  colours.push_back("ogD" + times(32, "L") + "Lgo");
  colours.push_back(times(38, "o"));
  EXPECT_TRUE(k.t.coloured(1, 13, 16, 50, kLegend, colours));
  EXPECT_EQ(k.t->colours().standard, kLight) << "left at the second shade";
}

TEST(Boxes, SmallRectangles) {
  struct Case {
    const char* name;
    int top, left, bottom, right;
    Picture text;  // one cell of the outside around the box
    Picture colours;
  };
  const std::vector<Case> cases = {
      {"two rows high: no vertical line cells",
       5,
       10,
       6,
       20,
       {times(13, "."), ". ┌───────┐ .", ". └───────┘ .", times(13, ".")},
       {times(13, "o"), "ogLLLLLLLLDgo", "ogLDDDDDDDDgo", times(13, "o")}},
      {"four columns wide: corners only",
       5,
       10,
       9,
       13,
       {"......", ". ┌┐ .", ". ││ .", ". ││ .", ". ││ .", ". └┘ .", "......"},
       {"oooooo", "ogLDgo", "ogLDgo", "ogLDgo", "ogLDgo", "ogLDgo", "oooooo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitSession k;
    fill_screen(k);
    OUTBOX(k.s, c.top, c.left, c.bottom, c.right);
    EXPECT_TRUE(k.t.shows(c.top - 1, c.left - 1, c.bottom + 1, c.right + 1, c.text));
    EXPECT_TRUE(k.t.coloured(c.top - 1, c.left - 1, c.bottom + 1, c.right + 1, kLegend, c.colours));
  }
}

}  // namespace
}  // namespace kd
