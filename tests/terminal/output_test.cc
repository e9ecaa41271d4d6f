/*
 * Checks what the terminal draws into its screen buffer: clearing, text, numbers, dates, boxes,
 * line output with scrolling, the pause prompt, key reads and the cursor. It also checks the
 * escaping of text printed after the program ends. Each test sets the standard colour, then reads
 * cells, text or attribute pictures back through Term. Keys are scripted, so a read with no key
 * left fails the test instead of waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/printable.h"
#include "platform/terminal/terminal.h"
#include "testing/term.h"

namespace kd {
namespace {

using testing::Legend;
using testing::Term;

// The standard colour of "W+/B,N/W" is 0x1F, so every cell becomes a blank in 0x1F.
TEST(ClearScreen, BlanksEveryCellInTheStandardColourAndHomesTheCursor) {
  Term t;
  t->say(5, 5, "old text");
  t->set_colour("W+/B,N/W");
  t->clear();
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      ASSERT_EQ(t.screen().at(r, c), (Cell{' ', 0x1F})) << r << "," << c;
    }
  }
  EXPECT_EQ(t.cursor_row(), 0);
  EXPECT_EQ(t.cursor_col(), 0);
}

TEST(ClearScreen, DropsThePendingGets) {
  Term t;
  std::string v = "abc";
  t->get(3, 3, std::make_unique<TextVar>(v));
  t->clear();
  // Nothing left to read: no key is asked for (the empty script would fail the test).
  EXPECT_EQ(t->read(), key::kNone);
}

// "Kardolin" covers columns 20 to 27, the cells on either side keep 0x07, and the cursor ends at
// 20 + 8 = 28.
TEST(SayAt, WritesInTheStandardColourAndLeavesTheCursorAfterTheText) {
  Term t;
  t->set_colour("W+/R");
  t->say(2, 20, "Kardolin");
  EXPECT_TRUE(t.shows(2, 19, 2, 28, {" Kardolin "}));
  EXPECT_TRUE(t.coloured(2, 19, 2, 28, {{0x07, '.'}, {0x4F, 'w'}}, {".wwwwwwww."}));
  EXPECT_EQ(t.cursor_row(), 2);
  EXPECT_EQ(t.cursor_col(), 28);
}

// From column 75 only five letters fit, and the cursor stops on column 79 instead of passing it.
// Control bytes are drawn as pictures rather than acted on, and byte 0 draws as a blank.
TEST(SayAt, TextIsCutAtTheRightEdgeAndEveryByteShowsItsGlyph) {
  Term t;
  t->say(24, 75, "ABCDEFGH");
  EXPECT_TRUE(t.shows(24, 74, 24, 79, {" ABCDE"}));
  EXPECT_EQ(t.cursor_col(), 79);
  const std::string glyphs = {'\x01', '\x10', '\xb3', '\xdb', '\x00', '\x1b'};
  t->say(0, 0, glyphs);
  EXPECT_EQ(t.row(0, 0, 5), "☺►│█ ←");
}

// A value is padded on the left to its width. 12345678 in width 7 takes eight columns, and the
// cursor goes after whatever was written.
TEST(SayNumber, RightAlignedInItsWidth) {
  struct Case {
    long long value;
    int width;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {42, 7, "     42"}, {0, 7, "      0"},         {1234567, 7, "1234567"},
      {-5, 4, "  -5"},    {12345678, 7, "12345678"},  // wider than its place: all digits
  };
  for (const Case& c : cases) {
    Term t;
    t->say_number(14, 56, c.value, c.width);
    EXPECT_EQ(t.row(14, 56, 56 + static_cast<int>(c.shown.size()) - 1), c.shown);
    EXPECT_EQ(t.cursor_col(), 56 + static_cast<int>(c.shown.size()));
  }
}

// An empty date writes blanks over the old text, ten with the century and eight without. The x's
// after them show where writing stopped.
TEST(SayDate, FollowsTheCenturySetting) {
  Term t;
  t->set_century(true);
  t->say_date(1, 0, Date{1994, 12, 10});
  t->set_century(false);
  t->say_date(2, 0, Date{1994, 12, 10});
  t->say(3, 0, "xxxxxxxxxxxx");
  t->say(4, 0, "xxxxxxxxxxxx");
  t->set_century(true);
  t->say_date(3, 0, Date{});
  t->set_century(false);
  t->say_date(4, 0, Date{});
  EXPECT_TRUE(
      t.shows(1, 0, 4, 11, {"12/10/1994  ", "12/10/94    ", "          xx", "        xxxx"}));
}

// Each frame takes the colour in force when box is called, 0x4E and then 0x3F. The cells inside
// keep their dots and 0x07.
TEST(FramedBox, SingleAndDoubleFramesInTheStandardColourInsideUntouched) {
  Term t;
  for (int r = 0; r < 8; ++r) t->say(r, 0, std::string(12, '.'));
  t->set_colour("GR+/R");
  t->box(1, 1, 4, 8, BoxStyle::kSingle);
  t->set_colour("W+/BG");
  t->box(5, 2, 7, 10, BoxStyle::kDouble);
  EXPECT_TRUE(t.shows(0, 0, 7, 11,
                      {
                          "............",
                          ".┌──────┐...",
                          ".│......│...",
                          ".│......│...",
                          ".└──────┘...",
                          "..╔═══════╗.",
                          "..║.......║.",
                          "..╚═══════╝.",
                      }));
  EXPECT_TRUE(t.coloured(0, 0, 7, 11, {{0x07, '.'}, {0x4E, 's'}, {0x3F, 'd'}},
                         {
                             "............",
                             ".ssssssss...",
                             ".s......s...",
                             ".s......s...",
                             ".ssssssss...",
                             "..ddddddddd.",
                             "..d.......d.",
                             "..ddddddddd.",
                         }));
  // The code page 437 bytes themselves, in the order top-left, top, top-right, right,
  // bottom-right, bottom, bottom-left, left.
  const ScreenBuffer& s = t.screen();
  const std::vector<int> single = {s.at(1, 1).ch, s.at(1, 2).ch, s.at(1, 8).ch, s.at(2, 8).ch,
                                   s.at(4, 8).ch, s.at(4, 2).ch, s.at(4, 1).ch, s.at(2, 1).ch};
  EXPECT_EQ(single, (std::vector<int>{218, 196, 191, 179, 217, 196, 192, 179}));
  const std::vector<int> dbl = {s.at(5, 2).ch,  s.at(5, 3).ch, s.at(5, 10).ch, s.at(6, 10).ch,
                                s.at(7, 10).ch, s.at(7, 3).ch, s.at(7, 2).ch,  s.at(6, 2).ch};
  EXPECT_EQ(dbl, (std::vector<int>{201, 205, 187, 186, 188, 205, 200, 186}));
}

TEST(FramedBox, WholeScreenFrame) {
  Term t;
  t->box(0, 0, 24, 79, BoxStyle::kDouble);
  EXPECT_EQ(t.row(0, 0, 2), "╔══");
  EXPECT_EQ(t.row(0, 78, 79), "═╗");
  EXPECT_EQ(t.row(24, 0, 1), "╚═");
  EXPECT_EQ(t.row(24, 78, 79), "═╝");
  EXPECT_EQ(t.row(12, 0, 0), "║");
  EXPECT_EQ(t.row(12, 79, 79), "║");
}

// line_out writes at column 0 of the row below the cursor. After clear that puts "first" on row 1,
// and after the say on row 10 it puts the line on row 11.
TEST(LineOutput, StartsTheNextLineAtTheCursorRow) {
  Term t;
  t->set_colour("W+/N");
  t->clear();
  t->line_out("first");
  t->line_out("second");
  EXPECT_TRUE(t.shows(0, 0, 2, 6, {"       ", "first  ", "second "}));
  EXPECT_EQ(t.cursor_row(), 2);
  EXPECT_EQ(t.cursor_col(), 6);
  t->say(10, 40, "x");
  t->line_out("after say");
  EXPECT_EQ(t.row(11, 0, 9), "after say ");
}

// With the cursor on row 24, every row moves up one, "row 0" is lost, and the new line goes on row
// 24.
TEST(LineOutput, ScrollsTheWholeScreenUpFromTheLastRow) {
  Term t;
  for (int r = 0; r < kRows; ++r) t->say(r, 0, "row " + std::to_string(r));
  t->set_colour("GR/W");
  t->line_out("new line");
  EXPECT_EQ(t.row(0, 0, 5), "row 1 ");
  EXPECT_EQ(t.row(22, 0, 6), "row 23 ");
  EXPECT_EQ(t.row(23, 0, 6), "row 24 ");
  EXPECT_EQ(t.row(24, 0, 9), "new line  ");
  // The line that came in is blank in the standard colour, text and all.
  EXPECT_TRUE(t.coloured(23, 0, 24, 79, {{0x07, '.'}, {0x76, 'b'}},
                         {std::string(80, '.'), std::string(80, 'b')}));
  EXPECT_EQ(t.cursor_row(), 24);
  EXPECT_EQ(t.cursor_col(), 8);
}

// The prompt goes to row 6, below the say, in the standard colour. "Continue? " is ten columns
// wide, so 'y' is echoed at column 10 and the cursor ends at 11.
TEST(Pause, PrintsThePromptOnTheNextLineAndEchoesAPrintableKey) {
  Term t;
  t->set_colour("W+/B");
  t->say(5, 10, "text");
  t.keys({'y'});
  EXPECT_EQ(t->pause("Continue? "), 'y');
  EXPECT_EQ(t.row(6, 0, 11), "Continue? y ");
  EXPECT_TRUE(t.coloured(6, 0, 6, 11, {{0x07, '.'}, {0x1F, 'w'}}, {"wwwwwwwwwww."}));
  EXPECT_EQ(t->last_key(), 'y');
  EXPECT_EQ(t.cursor_row(), 6);
  EXPECT_EQ(t.cursor_col(), 11);
}

// These keys are returned and become the last key, but nothing is written after the prompt.
TEST(Pause, ANonPrintableKeyIsNotEchoed) {
  for (int k : {key::kEnter, key::kEsc, key::kPgDn, key::kF2, key::kF1}) {
    Term t;
    t.keys({k});
    EXPECT_EQ(t->pause("Hit a key"), k);
    EXPECT_EQ(t.row(1, 0, 10), "Hit a key  ");
    EXPECT_EQ(t->last_key(), k);
  }
}

TEST(Pause, WithoutAPromptAnEmptyLine) {
  Term t;
  t->say(3, 0, "message");
  t.keys({'q'});
  t->pause();
  EXPECT_EQ(t.row(4, 0, 1), "q ");
}

// F10's code, -9, becomes the last key. A poll that finds nothing returns 0 and leaves the last
// key unchanged.
TEST(Inkey, WaitingOrNot) {
  Term t;
  t.keys({'a', key::kF10});
  EXPECT_EQ(t->inkey(false), 'a');
  EXPECT_EQ(t->last_key(), 'a');
  EXPECT_EQ(t->inkey(true), key::kF10);
  EXPECT_EQ(t->last_key(), -9);
  // Nothing pending: 0 at once, and the last key stays what it was.
  EXPECT_EQ(t->inkey(false), 0);
  EXPECT_EQ(t->last_key(), -9);
}

// The checks read the last presented frame. They show that each inkey, waiting or not, presents
// the screen first, so two calls make two presents.
TEST(Inkey, TheScreenIsPresentedBeforeEveryWait) {
  Term t;
  t->say(0, 0, "before first");
  t.check([&] { EXPECT_EQ(testing::text_row(t.display().last(), 0, 0, 11), "before first"); });
  t.keys({'a'});
  t->inkey(true);
  t->say(0, 0, "before second");
  t.check([&] { EXPECT_EQ(testing::text_row(t.display().last(), 0, 0, 12), "before second"); });
  t.keys({'b'});
  t->inkey(false);
  EXPECT_EQ(t.display().presents(), 2);
}

// The buffer's flag changes at once, while the display sees the cursor off only in the frame
// presented at the inkey.
TEST(Cursor, OnAndOff) {
  Term t;
  EXPECT_TRUE(t.screen().cursor_visible());
  t->set_cursor(false);
  EXPECT_FALSE(t.screen().cursor_visible());
  t.check([&] { EXPECT_FALSE(t.display().last().cursor_visible()); });
  t.keys({'x'});
  t->inkey(true);
  t->set_cursor(true);
  EXPECT_TRUE(t.screen().cursor_visible());
}

// Text printed after the program ends: no byte from a file reaches the terminal as a
// control or escape sequence.
TEST(PrintableText, ControlBytesAndBrokenUtf8AreEscaped) {
  // Valid UTF-8 passes unchanged. Tab, DEL, C1 controls and every byte of a cut, overlong,
  // surrogate or out-of-range sequence become \x with two uppercase hex digits.
  struct Case {
    const char* what;
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"plain text", "open table: cannot open KD_DATA.DAT", "open table: cannot open KD_DATA.DAT"},
      {"UTF-8 names stay", "Müller–Straße ✓ 😀", "Müller–Straße ✓ 😀"},
      {"clipboard write", "\x1b]52;c;SGk=\x07", "\\x1B]52;c;SGk=\\x07"},
      {"clear screen", "a\x1b[2Jb", "a\\x1B[2Jb"},
      {"DEL and tab", "\x7f\t", "\\x7F\\x09"},
      {"C1 control in UTF-8",
       "\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},
      {"a lone code page 437 byte", "caf\x82", "caf\\x82"},
      {"a cut sequence", "\xe2\x82", "\\xE2\\x82"},
      {"an overlong form", "\xc0\xaf", "\\xC0\\xAF"},
      {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printable_utf8(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace kd
