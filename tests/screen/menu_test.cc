// The three menus: their screens as the given coordinates and colours draw them, the key
// loop, the numbering of the item texts and the state they leave behind.
#include "screen/menus.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "screen/clock.h"
#include "tests/screen/kit_session.h"

namespace kd {
namespace {

using kit_test::KitSession;
using std::chrono_literals::operator""ms;
using testing::Legend;
using testing::Picture;

// Passed to MENU_1 as its title; the main picture shows it centred in the title frame on row 2.
constexpr std::string_view kMainTitle = "Kardolin Address Manager / Version 1.4";
// Every menu paints the single highlighted item in this attribute; the other items keep their box
// colour.
constexpr std::uint8_t kHighlight = 0x70;    // "N/W"
constexpr std::uint8_t kMainItemBox = 0x6F;  // "W+/GR"
constexpr std::uint8_t kSubItemBox = 0x2F;   // "W+/G"

// b "W+/B" screen, f "GR+/R" title frame, t "W+/R" title, i "W+/GR" item box, h "N/W"
// highlight, m "W+/RB" date frame, d "GR+/RB" date and clock (94), s shadows (defaults).
const Legend kMainLegend = {{0x1F, 'b'},       {0x4E, 'f'}, {0x4F, 't'}, {kMainItemBox, 'i'},
                            {kHighlight, 'h'}, {0x5F, 'm'}, {0x5E, 'd'}, {0x07, 's'}};
// s the black screen and shadows, c "W+/BG" panel, m "W+/RB" title frame, d "GR+/RB"
// title, g "W+/G" item box, h "N/W" highlight.
const Legend kSubLegend = {{0x07, 's'}, {0x3F, 'c'},        {0x5F, 'm'},
                           {0x5E, 'd'}, {kSubItemBox, 'g'}, {kHighlight, 'h'}};

// Each text is 18 characters, so with its "n. " prefix it fills 21 cells, the width of the "h" run
// on row 7 of kMainColours.
std::array<std::string, 6> main_items() {
  return {"Look Up Names     ", "Edit Names        ", "Add A New Name    ",
          "Delete Names      ", "Export Data       ", "Quit              "};
}
// Each text is 21 characters, 24 with its prefix, the span that row(10, 28, 51) reads below.
std::array<std::string, 5> name_items() {
  return {"Last Name            ", "First Name           ", "Company Name         ",
          "Key Word             ", "<ESCAPE>             "};
}
// Each text is 41 characters, 44 with its prefix, which MENU_3 fits in its wider item box from
// column 18.
std::array<std::string, 5> export_items() {
  return {"Names & Addresses Only (Delimited Text)  ", "Names & Addresses Only (Structured Text) ",
          "The Entire Database    (Delimited Text)  ", "The Entire Database    (Structured Text) ",
          "<ESCAPE>                                 "};
}

// Whole screens, painted from the menus' coordinates: the main menu on Saturday,
// December 10, 1994, half a second after 10:00, and the look-up and export sub-menus,
// each with item 1 highlighted. The clock reads 10:00:01 then: 655443 ticks since
// midnight, 327721 half-ticks, 10 hours of 32771 and 11 left, which is 1 second of 9
// (the PC's hour of 65542 ticks is a tenth of a second short).
const Picture kMainText = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║           ┌─────────────────────────────────────────────────────┐            ║",
    "║           │       Kardolin Address Manager / Version 1.4        │            ║",
    "║           └─────────────────────────────────────────────────────┘            ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                         ┌───────────────────────┐                            ║",
    "║                         │ 1. Look Up Names      │                            ║",
    "║                         │ 2. Edit Names         │                            ║",
    "║                         │ 3. Add A New Name     │                            ║",
    "║                         │ 4. Delete Names       │                            ║",
    "║                         │ 5. Export Data        │                            ║",
    "║                         │ 6. Quit               │                            ║",
    "║                         │                       │                            ║",
    "║                         │                       │                            ║",
    "║                         │                       │                            ║",
    "║                         └───────────────────────┘                            ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                     ┌───────────────────────────────┐                        ║",
    "║                     │ Saturday, December 10, 1994   │                        ║",
    "║                     │           10:00:01            │                        ║",
    "║                     └───────────────────────────────┘                        ║",
    "║                                                                              ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

// Each letter is looked up in kMainLegend to give the attribute of the cell under it; the ten "d"
// cells on row 21 from column 33 are the clock's cells, and the "s" runs two columns right of and
// one row below each box are its shadow.
const Picture kMainColours = {
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbfffffffffffffffffffffffffffffffffffffffffffffffffffffffbbbbbbbbbbbbb",
    "bbbbbbbbbbbbftttttttttttttttttttttttttttttttttttttttttttttttttttttfssbbbbbbbbbbb",
    "bbbbbbbbbbbbfffffffffffffffffffffffffffffffffffffffffffffffffffffffssbbbbbbbbbbb",
    "bbbbbbbbbbbbbbsssssssssssssssssssssssssssssssssssssssssssssssssssssssbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiibbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiihhhhhhhhhhhhhhhhhhhhhiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbiiiiiiiiiiiiiiiiiiiiiiiiissbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbsssssssssssssssssssssssssbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbmmdddddddddddddddddddddddddddmmmmssbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbmmmmmmmmmmmddddddddddmmmmmmmmmmmmssbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmssbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbsssssssssssssssssssssssssssssssssbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
};

// The sub-menu panel spans columns 20 to 60 and rows 2 to 22, with the title box at columns 26 to
// 53 and item 1 on row 10 at column 28.
const Picture kLookUpText = {
    "                                                                                ",
    "                                                                                ",
    "                    ╔═══════════════════════════════════════╗                   ",
    "                    ║                                       ║                   ",
    "                    ║     ┌──────────────────────────┐      ║                   ",
    "                    ║     │    LOOK UP NAMES BY...   │      ║                   ",
    "                    ║     └──────────────────────────┘      ║                   ",
    "                    ║                                       ║                   ",
    "                    ║                                       ║                   ",
    "                    ║     ┌──────────────────────────┐      ║                   ",
    "                    ║     │ 1. Last Name             │      ║                   ",
    "                    ║     │ 2. First Name            │      ║                   ",
    "                    ║     │ 3. Company Name          │      ║                   ",
    "                    ║     │ 4. Key Word              │      ║                   ",
    "                    ║     │ 5. <ESCAPE>              │      ║                   ",
    "                    ║     │                          │      ║                   ",
    "                    ║     │                          │      ║                   ",
    "                    ║     │                          │      ║                   ",
    "                    ║     │                          │      ║                   ",
    "                    ║     └──────────────────────────┘      ║                   ",
    "                    ║                                       ║                   ",
    "                    ║                                       ║                   ",
    "                    ╚═══════════════════════════════════════╝                   ",
    "                                                                                ",
    "                                                                                ",
};

// The screen outside the panel and every shadow share the default attribute, so both read "s";
// inside the panel the shadows still show as "s" against "c".
const Picture kLookUpColours = {
    "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
    "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
    "sssssssssssssssssssscccccccccccccccccccccccccccccccccccccccccsssssssssssssssssss",
    "sssssssssssssssssssscccccccccccccccccccccccccccccccccccccccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccmmmmmmmmmmmmmmmmmmmmmmmmmmmmcccccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccmddddddddddddddddddddddddddmsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccmmmmmmmmmmmmmmmmmmmmmmmmmmmmsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccccsssssssssssssssssssssssssssscccccsssssssssssssssssss",
    "sssssssssssssssssssscccccccccccccccccccccccccccccccccccccccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggcccccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccgghhhhhhhhhhhhhhhhhhhhhhhhggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccggggggggggggggggggggggggggggsscccccsssssssssssssssssss",
    "ssssssssssssssssssssccccccccsssssssssssssssssssssssssssscccccsssssssssssssssssss",
    "sssssssssssssssssssscccccccccccccccccccccccccccccccccccccccccsssssssssssssssssss",
    "sssssssssssssssssssscccccccccccccccccccccccccccccccccccccccccsssssssssssssssssss",
    "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
    "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
};

// Same rows as the look-up screen, but the panel spans columns 10 to 70 and the item box starts at
// column 16; the title box stays at columns 26 to 53.
const Picture kExportText = {
    "                                                                                ",
    "                                                                                ",
    "          ╔═══════════════════════════════════════════════════════════╗         ",
    "          ║                                                           ║         ",
    "          ║               ┌──────────────────────────┐                ║         ",
    "          ║               │    EXPORT DATA FOR...    │                ║         ",
    "          ║               └──────────────────────────┘                ║         ",
    "          ║                                                           ║         ",
    "          ║                                                           ║         ",
    "          ║     ┌──────────────────────────────────────────────┐      ║         ",
    "          ║     │ 1. Names & Addresses Only (Delimited Text)   │      ║         ",
    "          ║     │ 2. Names & Addresses Only (Structured Text)  │      ║         ",
    "          ║     │ 3. The Entire Database    (Delimited Text)   │      ║         ",
    "          ║     │ 4. The Entire Database    (Structured Text)  │      ║         ",
    "          ║     │ 5. <ESCAPE>                                  │      ║         ",
    "          ║     │                                              │      ║         ",
    "          ║     │                                              │      ║         ",
    "          ║     │                                              │      ║         ",
    "          ║     │                                              │      ║         ",
    "          ║     └──────────────────────────────────────────────┘      ║         ",
    "          ║                                                           ║         ",
    "          ║                                                           ║         ",
    "          ╚═══════════════════════════════════════════════════════════╝         ",
    "                                                                                ",
    "                                                                                ",
};

// Checked with the same legend as the look-up screen; only the widths of the panel, the item box
// and the highlight differ.
const Picture kExportColours = {
    "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
    "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
    "sssssssssscccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccsssssssss",
    "sssssssssscccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccsssssssss",
    "ssssssssssccccccccccccccccmmmmmmmmmmmmmmmmmmmmmmmmmmmmcccccccccccccccccsssssssss",
    "ssssssssssccccccccccccccccmddddddddddddddddddddddddddmsscccccccccccccccsssssssss",
    "ssssssssssccccccccccccccccmmmmmmmmmmmmmmmmmmmmmmmmmmmmsscccccccccccccccsssssssss",
    "ssssssssssccccccccccccccccccsssssssssssssssssssssssssssscccccccccccccccsssssssss",
    "sssssssssscccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggcccccccsssssssss",
    "ssssssssssccccccgghhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhggsscccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggsscccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggsscccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggsscccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggsscccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggsscccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggsscccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggsscccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggsscccccsssssssss",
    "ssssssssssccccccggggggggggggggggggggggggggggggggggggggggggggggggsscccccsssssssss",
    "ssssssssssccccccccsssssssssssssssssssssssssssssssssssssssssssssssscccccsssssssss",
    "sssssssssscccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccsssssssss",
    "sssssssssscccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccsssssssss",
    "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
    "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
};

// The 500 ms pause passes the clock's ninth tick, at 494.3 ms, so its first paint is on screen
// when the check runs.
TEST(MainMenu, DrawsItsBoxesDateAndRunningClock) {
  KitSession k;
  k.t.time().set_local(1994, 12, 10, 10, 0, 0);
  k.t->set_century(true);
  auto OPT = main_items();
  // Starting at -1 lets the check show that the menu sets CHOICE to 0 before it waits for a key.
  int CHOICE = -1;
  k.t.pause(500ms)
      .check([&] {
        EXPECT_TRUE(k.t.shows(0, 0, 24, 79, kMainText));
        EXPECT_TRUE(k.t.coloured(0, 0, 24, 79, kMainLegend, kMainColours));
        EXPECT_FALSE(k.t.screen().cursor_visible());
        EXPECT_EQ(CHOICE, 0);
      })
      .keys({key::kEnter});
  // completes() fails if the menu is still waiting when the scripted keys run out.
  ASSERT_TRUE(k.t.completes([&] { MENU_1(k.s, 6, kMainTitle, OPT, CHOICE); }));
  EXPECT_EQ(k.t.script().pending(), 0u);
  EXPECT_EQ(CHOICE, 1);
  // KitSession's destructor switches this clock off when the test ends.
  EXPECT_EQ(CLOCK(k.s), 1) << "the main menu leaves the clock running";
}

// The inside of the date box is 31 cells; the longest case, Wednesday with September, fills it
// with one trailing blank.
TEST(MainMenu, DateLineKeepsTheDaysLeadingZeroAndFourDigitYear) {
  struct Case {
    int year, month, day;
    std::string row;  // row 20, columns 23 to 53: the inside of the date box
  };
  // The second case shows the leading zero of day 5; the 2000 case shows the leap day.
  const std::vector<Case> cases = {
      {1994, 12, 10, " Saturday, December 10, 1994   "},
      {1995, 1, 5, " Thursday, January 05, 1995    "},
      {2000, 2, 29, " Tuesday, February 29, 2000    "},
      {1999, 9, 1, " Wednesday, September 01, 1999 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    KitSession k;
    k.t.time().set_local(c.year, c.month, c.day, 9, 30, 0);
    k.t->set_century(true);
    auto OPT = main_items();
    int CHOICE = 0;
    // The check runs before any pause, so only the date row is read, not the clock.
    k.t.check([&] { EXPECT_EQ(k.t.row(20, 23, 53), c.row); }).keys({key::kEnter});
    ASSERT_TRUE(k.t.completes([&] { MENU_1(k.s, 6, kMainTitle, OPT, CHOICE); }));
  }
}

// MENU_2 and MENU_3 are each checked against a whole picture of text and colours while waiting for
// their first key.
TEST(SubMenus, LookUpAndExportScreens) {
  struct Case {
    bool wide;
    std::string_view title;
    const Picture& text;
    const Picture& colours;
  };
  const std::vector<Case> cases = {
      {false, "   LOOK UP NAMES BY...", kLookUpText, kLookUpColours},
      {true, "   EXPORT DATA FOR... ", kExportText, kExportColours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    KitSession k;
    auto names = name_items();
    auto exports = export_items();
    // Starting at -1 lets the check show that the sub-menu resets PICK to 0 while it waits.
    int PICK = -1;
    k.t.check([&] {
         EXPECT_TRUE(k.t.shows(0, 0, 24, 79, c.text));
         EXPECT_TRUE(k.t.coloured(0, 0, 24, 79, kSubLegend, c.colours));
         EXPECT_FALSE(k.t.screen().cursor_visible());
         EXPECT_EQ(PICK, 0);
       })
        .keys({key::kEnter});
    ASSERT_TRUE(k.t.completes([&] {
      if (c.wide) {
        MENU_3(k.s, 5, c.title, exports, PICK);
      } else {
        MENU_2(k.s, 5, c.title, names, PICK);
      }
    }));
    EXPECT_EQ(PICK, 1);
    // Compare the main menu, which leaves the clock running after it returns.
    EXPECT_EQ(CLOCK(k.s), 0) << "the sub-menus do not start the clock";
  }
}

// The title box has 26 cells inside: one blank, then the title as given, padded; "    EDIT NAMES
// BY..." thus shows five blanks, its text and five blanks.
TEST(SubMenus, EditAndDeleteTitles) {
  struct Case {
    std::string_view title;
    std::string row;  // row 5, columns 26 to 53: the title box
  };
  const std::vector<Case> cases = {
      {"    EDIT NAMES BY...", "│     EDIT NAMES BY...     │"},
      {"   DELETE NAMES BY...", "│    DELETE NAMES BY...    │"},
  };
  for (const Case& c : cases) {
    KitSession k;
    auto OPT_2 = name_items();
    int PICK = 0;
    // Esc makes the sub-menu return 5, the same result that KeyLoop checks.
    k.t.check([&] { EXPECT_EQ(k.t.row(5, 26, 53), c.row); }).keys({key::kEsc});
    ASSERT_TRUE(k.t.completes([&] { MENU_2(k.s, 5, c.title, OPT_2, PICK); }));
    EXPECT_EQ(PICK, 5);
  }
}

// Picks MENU_1, MENU_2 or MENU_3, with the layout each one paints.
enum class Which { kMain, kNarrow, kWide };

// Runs one menu over its usual items with `keys`; just before the last key, checks that
// `highlighted` is the only item shown in "N/W" and that every item reads in numbered form.
int run_menu(Which which, const std::vector<int>& keys, int highlighted) {
  // Uses a fresh session for each call, so no clock or screen state carries between cases.
  KitSession k;
  k.t->set_century(true);
  auto main = main_items();
  auto names = name_items();
  auto exports = export_items();
  // The span lets one check loop and one call work on either six or five items.
  std::span<std::string> items = which == Which::kMain     ? std::span<std::string>(main)
                                 : which == Which::kNarrow ? std::span<std::string>(names)
                                                           : std::span<std::string>(exports);
  // The copy is taken before the menu runs, because the menu writes the "n. " prefix into the
  // items in place; the expected text is built from the copy.
  const std::vector<std::string> shown(items.begin(), items.end());
  // Item n sits on row first_row + n: row 7 for item 1 of the main menu and row 10 in the
  // sub-menus.
  const int first_row = which == Which::kMain ? 6 : 9;
  // This is the column of the item's digit, two cells right of the box's left edge.
  const int col = which == Which::kWide ? 18 : 28;
  const std::uint8_t standard = which == Which::kMain ? kMainItemBox : kSubItemBox;

  // All keys but the last are queued first, so the check that follows sees the highlight they
  // leave before the final key decides the result.
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) k.t.keys({keys[i]});
  k.t.check([&] {
    for (int n = 1; n <= static_cast<int>(shown.size()); ++n) {
      SCOPED_TRACE("item " + std::to_string(n));
      const std::string text = std::to_string(n) + ". " + shown[static_cast<std::size_t>(n - 1)];
      const int last = col + static_cast<int>(text.size()) - 1;
      EXPECT_EQ(k.t.row(first_row + n, col, last), text);
      // The highlight must cover the whole numbered text of exactly one item; a failing ASSERT_EQ
      // returns from the check lambda and skips the later items.
      const std::uint8_t want = n == highlighted ? kHighlight : standard;
      for (int c = col; c <= last; ++c) {
        ASSERT_EQ(k.t.screen().at(first_row + n, c).attr, want) << "column " << c;
      }
    }
  });
  k.t.keys({keys.back()});

  // -1 shows whether the menu wrote a result at all.
  int result = -1;
  const auto run = [&] {
    switch (which) {
      case Which::kMain:
        MENU_1(k.s, 6, kMainTitle, items, result);
        break;
      case Which::kNarrow:
        MENU_2(k.s, 5, "   LOOK UP NAMES BY...", items, result);
        break;
      case Which::kWide:
        MENU_3(k.s, 5, "   EXPORT DATA FOR... ", items, result);
        break;
    }
  };
  EXPECT_TRUE(k.t.completes(run));
  // A menu that returned early would leave keys in the script; one that needed more keys would
  // fail completes().
  EXPECT_EQ(k.t.script().pending(), 0u) << "the menu returned before its last key";
  // The loop waits for keys: it never polls, and without the clock a wait is untimed.
  EXPECT_EQ(k.t.script().polls(), 0);
  // The main menu is left out because its running clock makes its waits timed.
  if (which != Which::kMain) {
    EXPECT_EQ(k.t.script().untimed_waits(), k.t.script().waits());
  }
  return result;
}

// Worked case: in the export menu, Up twice moves from item 1 to 5 and then to 4, and Esc returns
// 5 while 4 is still highlighted.
TEST(Menus, KeyLoop) {
  struct Case {
    const char* name;
    Which which;
    std::vector<int> keys;
    int highlighted;  // before the last key
    int result;
  };
  // In the five-Down sub-menu case the highlight runs 1, 2, 3, 4, 5 and back to 1; the digit cases
  // return at once with the highlight unmoved.
  const std::vector<Case> cases = {
      {"Enter on the first item", Which::kMain, {key::kEnter}, 1, 1},
      {"Up on item 1 wraps to the last", Which::kMain, {key::kUp, key::kEnter}, 6, 6},
      {"Down on the last wraps to item 1", Which::kMain, {key::kUp, key::kDown, key::kEnter}, 1, 1},
      {"Down twice", Which::kMain, {key::kDown, key::kDown, key::kEnter}, 3, 3},
      {"a digit chooses without moving the highlight", Which::kMain, {key::kDown, '3'}, 2, 3},
      {"the last digit", Which::kMain, {'6'}, 1, 6},
      {"0 and digits beyond the count are ignored",
       Which::kMain,
       {'0', '7', '9', key::kEnter},
       1,
       1},
      {"Esc does nothing in the main menu",
       Which::kMain,
       {key::kEsc, key::kDown, key::kEnter},
       2,
       2},
      {"other keys are ignored",
       Which::kMain,
       {key::kPgDn, key::kPgUp, key::kLeft, key::kF1, 'a', ' ', key::kEnter},
       1,
       1},
      {"Esc gives 5 at once in a sub-menu", Which::kNarrow, {key::kDown, key::kEsc}, 2, 5},
      {"6 and 0 are ignored in a five-item sub-menu",
       Which::kNarrow,
       {'6', '0', key::kEnter},
       1,
       1},
      {"Up wraps in a sub-menu", Which::kNarrow, {key::kUp, key::kEnter}, 5, 5},
      {"Down on the last wraps in a sub-menu",
       Which::kNarrow,
       {key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kEnter},
       1,
       1},
      {"a digit in a sub-menu", Which::kNarrow, {'4'}, 1, 4},
      {"Down and Enter in the export menu",
       Which::kWide,
       {key::kDown, key::kDown, key::kDown, key::kEnter},
       4,
       4},
      {"Esc in the export menu", Which::kWide, {key::kUp, key::kUp, key::kEsc}, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_menu(c.which, c.keys, c.highlighted), c.result);
  }
}

// An item that already begins with a non-zero number, blanks first allowed, is left as it is, even
// when that number is not its position; one whose leading number reads as zero, such as "0." or
// "0.0", is prefixed like plain text.
TEST(Menus, NumberItemsOnceByTheirNumericValue) {
  KitSession k;
  std::array<std::string, 5> OPT_2 = {"Last Name", "2. Already", "  12 blanks first",
                                      "0. Zero is no number", "0.0 nor this"};
  const std::array<std::string, 5> numbered = {"1. Last Name", "2. Already", "  12 blanks first",
                                               "4. 0. Zero is no number", "5. 0.0 nor this"};
  int PICK = 0;
  // One Enter ends the menu on item 1; the test only looks at how the array was rewritten.
  k.t.keys({key::kEnter});
  ASSERT_TRUE(k.t.completes([&] { MENU_2(k.s, 5, "   LOOK UP NAMES BY...", OPT_2, PICK); }));
  EXPECT_EQ(OPT_2, numbered);

  // A second call over the same variables shows and keeps a single prefix.
  auto names = name_items();
  // The first Enter ends the first call; the check then runs while the second call waits, before
  // the second Enter.
  k.t.keys({key::kEnter})
      .check([&] { EXPECT_EQ(k.t.row(10, 28, 51), "1. Last Name            "); })
      .keys({key::kEnter});
  ASSERT_TRUE(k.t.completes([&] {
    MENU_2(k.s, 5, "   LOOK UP NAMES BY...", names, PICK);
    MENU_2(k.s, 5, "   LOOK UP NAMES BY...", names, PICK);
  }));
  // The padding stays after the prefix, so each item grows from 21 to 24 characters.
  EXPECT_EQ(names[0], "1. Last Name            ");
  EXPECT_EQ(names[4], "5. <ESCAPE>             ");
}

// After each kind of menu returns, the screen must be blank in the default attribute, with the
// cursor at 0,0 and shown, the colours reset, and no GET left for a later read.
TEST(Menus, LeaveABlankScreenInDefaultColoursWithTheCursorOn) {
  for (Which which : {Which::kMain, Which::kNarrow, Which::kWide}) {
    KitSession k;
    k.t->set_century(true);
    auto main = main_items();
    auto names = name_items();
    auto exports = export_items();
    int result = 0;
    // The 600 ms pause lets the main menu's clock paint once, so the blank-screen check also
    // covers its cells; Down then '2' returns 2 through the digit.
    k.t.pause(600ms).keys({key::kDown, '2'});
    ASSERT_TRUE(k.t.completes([&] {
      switch (which) {
        case Which::kMain:
          MENU_1(k.s, 6, kMainTitle, main, result);
          break;
        case Which::kNarrow:
          MENU_2(k.s, 5, "    EDIT NAMES BY...", names, result);
          break;
        case Which::kWide:
          MENU_3(k.s, 5, "   EXPORT DATA FOR... ", exports, result);
          break;
      }
    }));
    EXPECT_EQ(result, 2);
    ScreenBuffer blank;
    blank.fill(' ', 0x07);
    blank.set_cursor(0, 0);
    blank.set_cursor_visible(true);
    EXPECT_TRUE(k.t.screen() == blank) << k.t.dump();
    EXPECT_EQ(k.t->colours(), Colours{});
    int read_result = -1;
    // A read with nothing pending returns 0; a GET left behind would be read here instead.
    ASSERT_TRUE(k.t.completes([&] { read_result = k.t->read(); })) << "a GET was left pending";
    EXPECT_EQ(read_result, 0);
  }
}

}  // namespace
}  // namespace kd
