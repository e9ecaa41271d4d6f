// The shared name-form layout, drawn with the colours of different screens.
#include "screen/name_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "testing/temp_dir.h"
#include "testing/term.h"

namespace kd {
namespace {

using testing::Legend;
using testing::Picture;

constexpr std::uint8_t kGrey = 0x77;     // "W/W", the boxes' fill
constexpr std::uint8_t kCaption = 0x76;  // "GR/W"
constexpr std::uint8_t kRed = 0x74;      // "R/W"
constexpr std::uint8_t kBlue = 0x71;     // "B/W"
constexpr std::uint8_t kDark = 0x78;     // "N+/W"
constexpr std::uint8_t kBright = 0x7F;   // "W+/W"

// `text` at column `col` of a line that starts at column `first`, is `width` wide and
// holds `fill` elsewhere.
std::string at(int first, int width, int col, std::string_view text, char fill = ' ') {
  std::string line(static_cast<std::size_t>(width), fill);
  line.replace(static_cast<std::size_t>(col - first), text.size(), text);
  return line;
}

class NameFormTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::Term t;
  RecordStore store{dir.path()};
  Session s{t.terminal(), store};
};

TEST_F(NameFormTest, CaptionsAndBoxesStandWhereTheFormPutsThem) {
  t->set_colour("N/N");
  t->clear();
  draw_name_form(s, kNameCardStyle);

  EXPECT_TRUE(t.shows(
      3, 4, 14, 13,
      {"   COMPANY", "FIRST NAME", " LAST NAME", " ADDRESS 1", " ADDRESS 2", "      CITY",
       "     STATE", "       ZIP", "PH#1/DESC.", "PH#2/DESC.", "PH#3/DESC.", "   UPDATED"}));
  EXPECT_TRUE(t.coloured(3, 4, 14, 13, {{kCaption, 'g'}}, Picture(12, "gggggggggg")));
  EXPECT_EQ(t.row(17, 7, 11), "NOTES");
  EXPECT_EQ(t.row(3, 59, 66), "KEYWORDS");
  EXPECT_TRUE(t.shows(5, 52, 10, 52, {"1", "2", "3", "4", "5", "6"}));
  EXPECT_TRUE(t.coloured(5, 52, 10, 52, {{kCaption, 'g'}}, Picture(6, "g")));
  EXPECT_EQ(t.screen().at(17, 7).attr, kCaption);
  EXPECT_EQ(t.screen().at(3, 66).attr, kCaption);

  // Each box by its four corners (one column inside its sides) and the shade of its
  // upper-left corner: sunken boxes dark, raised ones bright.
  struct Box {
    int top, left, bottom, right;
    std::uint8_t first_shade;
  };
  for (const Box b :
       {Box{1, 1, 23, 78, kBright}, Box{2, 14, 15, 49, kDark}, Box{4, 53, 11, 74, kDark},
        Box{16, 12, 20, 67, kDark}, Box{12, 54, 15, 73, kBright}}) {
    SCOPED_TRACE(std::to_string(b.top) + "," + std::to_string(b.left));
    EXPECT_EQ(t.row(b.top, b.left + 1, b.left + 1), "\u250c");
    EXPECT_EQ(t.row(b.top, b.right - 1, b.right - 1), "\u2510");
    EXPECT_EQ(t.row(b.bottom, b.left + 1, b.left + 1), "\u2514");
    EXPECT_EQ(t.row(b.bottom, b.right - 1, b.right - 1), "\u2518");
    EXPECT_EQ(t.screen().at(b.top, b.left + 1).attr, b.first_shade);
  }
}

// The marks, "RECORD #" and the footer take each screen's own colours; the colour strings
// are applied in full, so the enhanced colour they name stays for the screen's fields.
TEST_F(NameFormTest, EachScreenGivesItsOwnColoursAndFirstFooterLine) {
  struct Case {
    const char* screen;
    NameFormStyle style;
    std::uint8_t record_caption, marks, footer, enhanced_after;
  };
  const std::vector<Case> cases = {
      {"name card", kNameCardStyle, kRed, kBlue, kRed, 0x70},
      {"deletion card", {"B/W", "R/W", "B/W", kCardEscapeLine}, kBlue, kRed, kBlue, 0x70},
      {"edit form", {"B/W", "R/W,R/W", "B/W,R/W", kEditEscapeLine}, kBlue, kRed, kBlue, kRed},
      {"new-name form", {"R/W", "N/W,N/W", "R/W,N/W", kNewNameEscapeLine}, kRed, 0x70, kRed, 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    t->set_colour("");
    t->set_colour("N/N");
    t->clear();
    draw_name_form(s, c.style);

    EXPECT_EQ(t.row(13, 60, 67), "RECORD #");
    EXPECT_TRUE(t.coloured(13, 60, 13, 67, {{c.record_caption, 'x'}}, {"xxxxxxxx"}));

    EXPECT_TRUE(
        t.shows(10, 17, 13, 32,
                {"     -          ", "(   )    -     /", "(   )    -     /", "(   )    -     /"}));
    EXPECT_TRUE(t.coloured(
        10, 17, 13, 32, {{c.marks, 'm'}, {kGrey, 'w'}},
        {"wwwwwmwwwwwwwwww", "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm"}));

    const std::string escape(c.style.escape_line.text);
    const int escape_col = c.style.escape_line.col;
    EXPECT_TRUE(t.shows(21, 5, 22, 69,
                        {at(5, 65, escape_col, escape),
                         at(5, 65, 14, "Next Record <PAGE DOWN>   Previous Record <PAGE UP>")}));
    EXPECT_TRUE(t.coloured(21, 5, 22, 69, {{c.footer, 'f'}, {kGrey, 'w'}},
                           {at(5, 65, escape_col, std::string(escape.size(), 'f'), 'w'),
                            at(5, 65, 14, std::string(51, 'f'), 'w')}));
    EXPECT_EQ(t->colours().enhanced, c.enhanced_after);
  }
}

TEST_F(NameFormTest, EndOfFileNoticeReplacesTheFooterUntilItIsRestored) {
  const NameFormStyle deletion = {"B/W", "R/W", "B/W", kCardEscapeLine};
  t->set_colour("N/N");
  t->clear();
  draw_name_form(s, deletion);
  t->set_colour("GR+/B");  // whatever colour stands before: the notice takes the footer's

  show_end_of_file(s, deletion);
  EXPECT_TRUE(t.shows(
      21, 5, 22, 69,
      {std::string(65, ' '), at(5, 65, 18, "You Are At The End Of The File, Hit Any Key.")}));
  EXPECT_TRUE(
      t.coloured(21, 5, 22, 69, {{kBlue, 'b'}}, {std::string(65, 'b'), std::string(65, 'b')}));

  restore_footer(s, deletion);
  EXPECT_TRUE(t.shows(21, 5, 22, 69,
                      {at(5, 65, 27, "Previous Menu <ESCAPE>"),
                       at(5, 65, 14, "Next Record <PAGE DOWN>   Previous Record <PAGE UP>")}));
  EXPECT_TRUE(
      t.coloured(21, 5, 22, 69, {{kBlue, 'b'}}, {std::string(65, 'b'), std::string(65, 'b')}));
}

TEST_F(NameFormTest, NotFoundBoxNamesTheSoughtTextOverItsShadow) {
  t->set_colour("N/N");
  t->clear();
  draw_name_form(s, kNameCardStyle);
  show_name_not_found(s, "  O'HARA");

  std::string line;
  for (int i = 0; i < 44; ++i) line += "\u2550";
  auto inside = [](std::string text) {
    text.insert(0, 7, ' ');
    text.resize(44, ' ');
    return "\u2551" + text + "\u2551";
  };
  EXPECT_TRUE(t.shows(6, 15, 9, 60,
                      {"\u2554" + line + "\u2557", inside("There Is No Name On File Called"),
                       inside("  O'HARA"), "\u255a" + line + "\u255d"}));
  // The red panel with its frame over rows 6-9, columns 15-60; the black shadow reaches
  // two columns right and one row down; around it the form's grey.
  const Legend legend = {{0x4E, 'p'}, {0x4F, 'y'},  {0x4B, 'c'},
                         {0x00, 'k'}, {kGrey, 'w'}, {kDark, 'd'}};
  EXPECT_TRUE(t.coloured(6, 15, 10, 62, legend,
                         {std::string(46, 'p') + "ww",
                          std::string(8, 'p') + std::string(31, 'y') + std::string(7, 'p') + "kk",
                          std::string(8, 'p') + std::string(8, 'c') + std::string(30, 'p') + "kk",
                          std::string(46, 'p') + "kk", "dw" + std::string(46, 'k')}));
}

}  // namespace
}  // namespace kd
