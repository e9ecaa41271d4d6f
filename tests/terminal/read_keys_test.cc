/*
 * Drives one ten-position text GET at row 7, column 20, through the Term harness with tables of
 * keys, one table per test. In EditingKeys each case types its keys one at a time, checks the
 * shown cells and the cursor inside t.check, then presses Enter; the read must return Enter and
 * store exactly the shown text. In EndingKeys 'Q' is typed first, then the case's keys, and the
 * read must end on the expected key with the expected stored value. Both tests require every
 * scripted key to be used up.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal.h"
#include "testing/term.h"

// The editing keys of a read on one GET: each case types its keys into a 10-position
// GET, looks at the GET and the cursor before the last key, and ends with that key.
namespace kd {
namespace {

using testing::Term;

// The GET's screen position; the row check reads columns kCol through kCol + 9, and the cursor is
// compared as an offset from kCol.
constexpr int kRow = 7;
constexpr int kCol = 20;
// Ten characters, matching the ten columns compared; every shown and stored string in the cases
// below is also ten long.
constexpr char kStart[] = "ab cd ef  ";

struct EditCase {
  const char* name;
  std::vector<int> keys;  // typed before the look
  std::string shown;      // the GET's text at the look
  // Ranges from 0 to 9: RightStopsAtTheLast presses Right twelve times and still expects 9.
  int cursor;             // the cursor's offset in the GET at the look
};

// Test names and failure messages show the case by its name.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditingKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditingKeys, ChangeTheTextAndTheCursorWithinTheGet) {
  const EditCase& c = GetParam();
  Term t;
  std::string value = kStart;
  t->get(kRow, kCol, std::make_unique<TextVar>(value));
  // Each key is queued on its own rather than as one batch.
  for (int k : c.keys) t.keys({k});
  t.check([&] {
    // The row is compared as UTF-8, so CodePage437Letters, which types bytes 0x81 and 0xE1, must
    // show the UTF-8 forms of those code page 437 characters.
    EXPECT_EQ(t.row(kRow, kCol, kCol + 9), cp437_to_utf8(c.shown));
    EXPECT_EQ(t.cursor_row(), kRow);
    EXPECT_EQ(t.cursor_col() - kCol, c.cursor);
  });
  t.keys({key::kEnter});
  ASSERT_TRUE(t.completes([&] { EXPECT_EQ(t->read(), key::kEnter); }));
  // The TextVar was built from value, and Enter must write the edited text back into it unchanged.
  EXPECT_EQ(value, c.shown);
  EXPECT_EQ(t.script().pending(), 0u);
}

using key::kBackspace;
using key::kCtrlLeft;
using key::kCtrlRight;
using key::kCtrlT;
using key::kCtrlU;
using key::kCtrlY;
using key::kDel;
using key::kEnd;
using key::kHome;
using key::kIns;
using key::kLeft;
using key::kRight;

// Example: InsPushesRightDroppingTheLast types Z, Q and R in insert mode at offset 0, so "ab cd ef
// " shifts right by three and loses its last three characters, giving "ZQRab cd e" with the cursor
// at 3. CtrlTOnABlank deletes from the blank at offset 2, leaving "abcd ef   ".
INSTANTIATE_TEST_SUITE_P(
    Read, EditingKeys,
    ::testing::Values(
        EditCase{"NothingTyped", {}, "ab cd ef  ", 0},
        EditCase{"TypeOverwrites", {'X', 'Y'}, "XY cd ef  ", 2},
        EditCase{"TypeAfterRight", {kRight, kRight, 'Z'}, "abZcd ef  ", 3},
        EditCase{"InsPushesRightDroppingTheLast", {kIns, 'Z', 'Q', 'R'}, "ZQRab cd e", 3},
        EditCase{"InsTwiceIsOverwriteAgain", {kIns, kIns, 'Z'}, "Zb cd ef  ", 1},
        EditCase{"LeftStopsAtTheFirst", {kLeft, kLeft}, "ab cd ef  ", 0},
        EditCase{"RightStopsAtTheLast", std::vector<int>(12, kRight), "ab cd ef  ", 9},
        EditCase{"LeftAfterRight", {kRight, kRight, kRight, kLeft}, "ab cd ef  ", 2},
        EditCase{"HomeFromTheMiddle", {kRight, kRight, kRight, kRight, kHome}, "ab cd ef  ", 0},
        EditCase{"EndAfterTheLastNonBlank", {kEnd}, "ab cd ef  ", 8},
        EditCase{"EndThenType", {kEnd, 'g'}, "ab cd efg ", 9},
        EditCase{"CtrlRightToTheNextWord", {kCtrlRight}, "ab cd ef  ", 3},
        EditCase{"CtrlRightTwice", {kCtrlRight, kCtrlRight}, "ab cd ef  ", 6},
        EditCase{"CtrlRightAfterTheLastWordStays",
                 {kCtrlRight, kCtrlRight, kCtrlRight},
                 "ab cd ef  ",
                 6},
        EditCase{"CtrlLeftFromTheEnd", {kEnd, kCtrlLeft}, "ab cd ef  ", 6},
        EditCase{"CtrlLeftToEarlierWords",
                 {kEnd, kCtrlLeft, kCtrlLeft, kCtrlLeft, kCtrlLeft},
                 "ab cd ef  ",
                 0},
        EditCase{
            "CtrlLeftInsideAWord", {kRight, kRight, kRight, kRight, kCtrlLeft}, "ab cd ef  ", 3},
        EditCase{"BackspaceAtTheFirstDoesNothing", {kBackspace}, "ab cd ef  ", 0},
        EditCase{"BackspaceDeletesLeft", {kRight, kRight, kRight, kBackspace}, "abcd ef   ", 2},
        EditCase{"DelDeletesUnderTheCursor", {kDel}, "b cd ef   ", 0},
        EditCase{"DelBeforeTheEnd", {kEnd, kLeft, kDel}, "ab cd e   ", 7},
        EditCase{"CtrlTDeletesTheWordAndItsBlanks", {kCtrlT}, "cd ef     ", 0},
        EditCase{"CtrlTOnABlank", {kRight, kRight, kCtrlT}, "abcd ef   ", 2},
        EditCase{"CtrlTInsideAWord", {kRight, kRight, kRight, kRight, kCtrlT}, "ab cef    ", 4},
        EditCase{"CtrlYClearsToTheEnd", {kRight, kRight, kRight, kCtrlY}, "ab        ", 3},
        EditCase{"CtrlYFromTheFirst", {kCtrlY}, "          ", 0},
        EditCase{"CtrlUGivesBackTheValueOnEntry", {'X', 'Y', kCtrlY, kCtrlU}, "ab cd ef  ", 0},
        EditCase{"CtrlUThenTypeAgain", {'X', kCtrlU, 'Q'}, "Qb cd ef  ", 1},
        EditCase{"FunctionAndOtherKeysIgnored",
                 {key::kF1, key::kF2, -5, key::kF10, key::kTab, key::kCtrlPgDn, key::kCtrlPgUp, 127,
                  0x1C},
                 "ab cd ef  ",
                 0},
        EditCase{"CodePage437Letters", {0x81, 0xE1}, "\x81\xE1 cd ef  ", 2}),
    [](const ::testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

// Keys that end the read, or not, on a single GET.
struct EndCase {
  const char* name;
  std::vector<int> keys;  // 'Q' is typed first; then these
  // Both read() and last_key() must return this value.
  int ended_by;
  // Esc cases expect kStart: the typed 'Q' is thrown away.
  std::string stored;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndingKeys : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndingKeys, EndTheReadAndStoreOrNot) {
  const EndCase& c = GetParam();
  Term t;
  std::string value = kStart;
  t->get(kRow, kCol, std::make_unique<TextVar>(value));
  // 'Q' overwrites the 'a' at offset 0, which is why most stored values begin "Qb".
  t.keys({'Q'});
  for (int k : c.keys) t.keys({k});
  int ended = 0;
  ASSERT_TRUE(t.completes([&] { ended = t->read(); }));
  EXPECT_EQ(ended, c.ended_by);
  EXPECT_EQ(t->last_key(), c.ended_by);
  EXPECT_EQ(value, c.stored);
  EXPECT_EQ(t.script().pending(), 0u) << "keys left over: the read ended early";
  // The GETs are dropped: another read returns at once.
  EXPECT_EQ(t->read(), key::kNone);
}

// The Filling cases end without Enter. 'Q' and nine digits fill all ten positions, and the last
// digit ends the read and is returned. After End (offset 8) and Right (offset 9), 'z' fills the
// last position. In insert mode, 'y' is inserted at 8 and pushes the trailing blank out, so 'z'
// lands at 9 and gives "Qb cd efyz".
INSTANTIATE_TEST_SUITE_P(
    Read, EndingKeys,
    ::testing::Values(
        EndCase{"Enter", {key::kEnter}, key::kEnter, "Qb cd ef  "},
        EndCase{"PgDn", {key::kPgDn}, key::kPgDn, "Qb cd ef  "},
        EndCase{"PgUp", {key::kPgUp}, key::kPgUp, "Qb cd ef  "},
        EndCase{"CtrlW", {key::kCtrlW}, 23, "Qb cd ef  "},
        EndCase{"EscKeepsTheOldValue", {key::kEsc}, key::kEsc, "ab cd ef  "},
        // Down and Up on the only GET do not leave it.
        EndCase{
            "DownAndUpStay", {key::kDown, key::kUp, 'R', key::kEnter}, key::kEnter, "QR cd ef  "},
        EndCase{"CtrlHomeStays", {key::kCtrlHome, 'R', key::kEsc}, key::kEsc, "ab cd ef  "},
        EndCase{"FillingTheLastPositionActsAsEnter",
                {'1', '2', '3', '4', '5', '6', '7', '8', '9'},
                '9',
                "Q123456789"},
        EndCase{"FillingTheLastPositionAfterEnd", {kEnd, kRight, 'z'}, 'z', "Qb cd ef z"},
        EndCase{"FillingTheLastPositionInInsertMode", {kEnd, kIns, 'y', 'z'}, 'z', "Qb cd efyz"}),
    [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kd
