#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"
#include "testing/term.h"

// Reads over several GETs: colours, moving between GETs, when a GET is stored, the
// pictures, and date GETs.
namespace kd {
namespace {

using testing::Term;

// A text variable that counts how often the read stores into it.
class CountedText final : public GetTarget {
 public:
  CountedText(std::string& var, int& stores) : var_(var), stores_(stores) {}
  std::string text() const override { return var_; }
  void store_text(std::string_view v) override {
    var_.assign(v);
    ++stores_;
  }
  int width() const override { return static_cast<int>(var_.size()); }

 private:
  std::string& var_;
  int& stores_;
};

class CountedDate final : public GetTarget {
 public:
  CountedDate(Date& var, int& stores) : var_(var), stores_(stores) {}
  Kind kind() const override { return Kind::kDate; }
  Date date() const override { return var_; }
  void store_date(const Date& d) override {
    var_ = d;
    ++stores_;
  }

 private:
  Date& var_;
  int& stores_;
};

// Three text GETs of four positions at rows 1 to 3, column 5.
struct ThreeGets {
  Term t;
  std::vector<std::string> values{"abcd", "efgh", "ijkl"};
  std::vector<int> stores{0, 0, 0};
  ThreeGets() {
    for (int i = 0; i < 3; ++i) {
      t->get(1 + i, 5,
             std::make_unique<CountedText>(values[static_cast<std::size_t>(i)],
                                           stores[static_cast<std::size_t>(i)]));
    }
  }
};

TEST(GetAt, ShowsTheValueAtOnceInTheUnselectedColour) {
  struct Case {
    const char* colours;
    std::uint8_t unselected;
  };
  for (const Case& c :
       {Case{"W+/N,GR+/B", 0x1E}, Case{"B/W,R/W", 0x74}, Case{"W/N,N/W,,,GR/N", 0x06}}) {
    Term t;
    t->set_colour(c.colours);
    std::string v = "Smith";
    t->get(10, 34, std::make_unique<TextVar>(v));
    EXPECT_EQ(t.row(10, 33, 39), " Smith ");
    EXPECT_TRUE(t.coloured(10, 33, 10, 39, {{0x07, '.'}, {c.unselected, 'u'}}, {".uuuuu."}))
        << c.colours;
  }
}

TEST(GetAt, AfterSayStartsOneColumnRightOfTheText) {
  // The prompts of the look-up, edit and delete screens and where their fields begin.
  struct Case {
    const char* criteria;
    int col;
    int field_col;
  };
  for (const Case& c : {Case{"LOOK UP LAST NAME ->", 13, 34}, Case{"LOOK UP FIRST NAME ->", 13, 35},
                        Case{"LOOK UP COMPANY NAME ->", 13, 37}, Case{"EDIT LAST NAME ->", 14, 32},
                        Case{"EDIT FIRST NAME ->", 14, 33}, Case{"EDIT COMPANY NAME ->", 14, 35}}) {
    Term t;
    t->set_colour("W+/N,GR+/B");
    std::string medit(31, ' ');
    t->say_get(10, c.col, c.criteria, std::make_unique<TextVar>(medit), std::string(30, 'X'));
    EXPECT_TRUE(t.coloured(10, c.field_col - 2, 10, c.field_col + 30,
                           {{0x0F, 's'}, {0x07, '.'}, {0x1E, 'g'}},
                           {"s." + std::string(30, 'g') + "."}))
        << c.criteria;
  }
}

TEST(Read, TheGetUnderTheCursorIsEnhancedTheOthersUnselected) {
  ThreeGets g;
  Term& t = g.t;
  t->set_colour("W/N,N/W,,,R/W");
  const testing::Legend legend{{0x07, '.'}, {0x70, 'e'}, {0x74, 'u'}};
  t.check([&] {
    EXPECT_TRUE(t.coloured(1, 4, 3, 9, legend, {".eeee.", ".uuuu.", ".uuuu."}));
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.cursor_col(), 5);
  });
  t.keys({key::kDown, 'x'});
  t.check([&] {
    EXPECT_TRUE(t.coloured(1, 4, 3, 9, legend, {".uuuu.", ".eeee.", ".uuuu."}));
    EXPECT_EQ(t.cursor_row(), 2);
    EXPECT_EQ(t.cursor_col(), 6);
  });
  t.keys({key::kPgDn});
  ASSERT_TRUE(t.completes([&] { t->read(); }));
  EXPECT_TRUE(t.coloured(1, 4, 3, 9, legend, {".uuuu.", ".uuuu.", ".uuuu."}));
  EXPECT_TRUE(t.shows(1, 5, 3, 8, {"abcd", "xfgh", "ijkl"}));
}

TEST(Read, MovingBetweenGets) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int row;  // the row of the GET the cursor is in afterwards
  };
  const std::vector<Case> cases = {
      {"Enter", {key::kEnter}, 2},
      {"EnterTwice", {key::kEnter, key::kEnter}, 3},
      {"Down", {key::kDown}, 2},
      {"DownStopsAtTheLast", {key::kDown, key::kDown, key::kDown, key::kDown}, 3},
      {"UpStopsAtTheFirst", {key::kUp}, 1},
      {"DownUp", {key::kDown, key::kDown, key::kUp}, 2},
      {"CtrlHome", {key::kDown, key::kDown, key::kCtrlHome}, 1},
      {"TypingTheLastPosition", {'x', 'y', 'z'}, 2},
  };
  for (const Case& c : cases) {
    ThreeGets g;
    Term& t = g.t;
    t.keys({key::kRight});  // the cursor goes to the first position of every GET it enters
    for (int k : c.keys) t.keys({k});
    t.check([&] {
      EXPECT_EQ(t.cursor_row(), c.row) << c.name;
      EXPECT_EQ(t.cursor_col(), c.row == 1 && c.keys[0] == key::kUp ? 6 : 5) << c.name;
    });
    t.keys({key::kEsc});
    ASSERT_TRUE(t.completes([&] { EXPECT_EQ(t->read(), key::kEsc) << c.name; }));
    EXPECT_EQ(t.script().pending(), 0u) << c.name;
  }
}

TEST(Read, EnterOnTheLastGetEndsTheRead) {
  ThreeGets g;
  g.t.keys({key::kEnter, key::kEnter, key::kEnter});
  ASSERT_TRUE(g.t.completes([&] { EXPECT_EQ(g.t->read(), key::kEnter); }));
  EXPECT_EQ(g.stores, (std::vector<int>{0, 0, 0}));  // nothing changed, nothing stored
}

// Each case types 'x' in GET 1 (or GET 3 with `in_last`), presses `key`, then Esc: the
// final values show whether `key` stored the change (Esc only restores the GET the cursor
// is in at that moment).
TEST(Read, WhichKeysStoreTheChangedGet) {
  struct Case {
    const char* name;
    bool in_last;
    int key;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"Enter", false, key::kEnter, true},
      {"Down", false, key::kDown, true},
      {"PgDn", false, key::kPgDn, true},
      {"PgUp", false, key::kPgUp, true},
      {"CtrlW", false, key::kCtrlW, true},
      {"UpFromTheLast", true, key::kUp, true},
      {"CtrlHomeFromTheLast", true, key::kCtrlHome, true},
      {"EnterOnTheLast", true, key::kEnter, true},
      {"Esc", false, key::kEsc, false},
      {"CtrlU", false, key::kCtrlU, false},
      {"DownOnTheLast", true, key::kDown, false},
      {"UpOnTheFirst", false, key::kUp, false},
      {"CtrlHomeOnTheFirst", false, key::kCtrlHome, false},
      {"Left", false, key::kLeft, false},
      {"F2", false, key::kF2, false},
  };
  for (const Case& c : cases) {
    ThreeGets g;
    Term& t = g.t;
    if (c.in_last) t.keys({key::kDown, key::kDown});
    t.keys({'x', c.key, key::kEsc});
    ASSERT_TRUE(t.completes([&] { t->read(); })) << c.name;
    const std::size_t i = c.in_last ? 2 : 0;
    const std::string old = c.in_last ? "ijkl" : "abcd";
    const std::string changed = c.in_last ? "xjkl" : "xbcd";
    EXPECT_EQ(g.values[i], c.stored ? changed : old) << c.name;
    EXPECT_EQ(g.stores[i], c.stored ? 1 : 0) << c.name;
    EXPECT_EQ(t.row(1 + static_cast<int>(i), 5, 8), c.stored ? changed : old) << c.name;
  }
}

TEST(Read, StoresInEarlierGetsSurviveEscInALaterOne) {
  ThreeGets g;
  Term& t = g.t;
  t.type("1").keys({key::kEnter}).type("2").keys({key::kDown});
  // Stored the moment the cursor left each GET.
  t.check([&] { EXPECT_EQ(g.values, (std::vector<std::string>{"1bcd", "2fgh", "ijkl"})); });
  t.type("3").keys({key::kEsc});
  ASSERT_TRUE(t.completes([&] { EXPECT_EQ(t->read(), key::kEsc); }));
  EXPECT_EQ(g.values, (std::vector<std::string>{"1bcd", "2fgh", "ijkl"}));
  EXPECT_EQ(g.stores, (std::vector<int>{1, 1, 0}));
  EXPECT_TRUE(t.shows(1, 5, 3, 8, {"1bcd", "2fgh", "ijkl"}));
}

TEST(Read, EscAndCtrlUGiveBackTheValueTheGetHadWhenTheCursorEnteredIt) {
  ThreeGets g;
  Term& t = g.t;
  t.type("1").keys({key::kDown, key::kUp});  // GET 1 stored as "1bcd" and entered again
  t.type("2").keys({key::kCtrlU});
  t.check([&] { EXPECT_EQ(t.row(1, 5, 8), "1bcd"); });
  t.keys({key::kRight}).type("3").keys({key::kEsc});
  ASSERT_TRUE(t.completes([&] { t->read(); }));
  EXPECT_EQ(g.values[0], "1bcd");
  EXPECT_EQ(g.stores[0], 1);
  EXPECT_EQ(t.row(1, 5, 8), "1bcd");
}

TEST(Read, TypingTheSameCharacterStoresNothing) {
  ThreeGets g;
  g.t.type("ab").keys({key::kCtrlW});
  ASSERT_TRUE(g.t.completes([&] { g.t->read(); }));
  EXPECT_EQ(g.stores, (std::vector<int>{0, 0, 0}));
}

TEST(Read, NoPendingGetsReturnsAtOnce) {
  Term t;
  t.keys({'a'});
  t->inkey(true);
  EXPECT_EQ(t->read(), key::kNone);
  EXPECT_EQ(t->last_key(), 'a');
}

TEST(Picture, XRunShorterThanTheTargetEditsOnlyItsPositions) {
  Term t;
  t->say(2, 0, "................");
  std::string v = "abcdefghijkl";
  t->get(2, 2, std::make_unique<TextVar>(v), "XXXXX");
  EXPECT_EQ(t.row(2, 0, 8), "..abcde..");
  t.type("VW").keys({key::kEnter});
  ASSERT_TRUE(t.completes([&] { t->read(); }));
  EXPECT_EQ(v, "VWcdefghijkl");

  t->get(2, 2, std::make_unique<TextVar>(v), "XXXXX");
  t.type("12345");  // the fifth position is the last: the read ends there
  ASSERT_TRUE(t.completes([&] { EXPECT_EQ(t->read(), '5'); }));
  EXPECT_EQ(v, "12345fghijkl");
}

TEST(Picture, ThirtyPositionsOnAThirtyOneCharacterSearchText) {
  Term t;
  std::string medit(31, ' ');
  t->say_get(10, 13, "LOOK UP LAST NAME ->", std::make_unique<TextVar>(medit),
             std::string(30, 'X'));
  t.type("smith").keys({key::kEnter});
  ASSERT_TRUE(t.completes([&] { t->read(); }));
  EXPECT_EQ(medit, "smith" + std::string(26, ' '));
}

TEST(Picture, XRunLongerThanTheTargetEditsThePictureWidth) {
  Term t;
  std::string v = "ab";
  t->get(2, 2, std::make_unique<TextVar>(v), "XXXX");
  EXPECT_EQ(t.row(2, 2, 5), "ab  ");
  t.type("wxyz");
  ASSERT_TRUE(t.completes([&] { t->read(); }));
  EXPECT_EQ(v, "wxyz");
}

// A value wider than its room on the screen (another writer's wider field): the GET is
// shown in its room only and scrolls inside it to keep the cursor in sight; every
// position stays editable, and those the user does not edit keep their bytes.
TEST(Room, AWiderGetScrollsInsideItsRoomAndKeepsTheBytesBeyondIt) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string shown;  // row 2, columns 0-8, while the cursor is still in the GET
    int cursor_col;
    std::string stored;  // after Ctrl-W ends the read
  };
  using key::kDel;
  using key::kEnd;
  using key::kHome;
  using key::kLeft;
  using key::kRight;
  const std::vector<Case> cases = {
      {"nothing typed", {}, "..abcde..", 2, "abcdefghijkl"},
      {"the room's last position",
       {kRight, kRight, kRight, kRight},
       "..abcde..",
       6,
       "abcdefghijkl"},
      {"one past it scrolls one",
       {kRight, kRight, kRight, kRight, kRight},
       "..bcdef..",
       6,
       "abcdefghijkl"},
      {"End shows the end", {kEnd}, "..hijkl..", 6, "abcdefghijkl"},
      {"back from the end, within the room", {kEnd, kLeft, kLeft}, "..hijkl..", 4, "abcdefghijkl"},
      {"Home shows the beginning again", {kEnd, kHome}, "..abcde..", 2, "abcdefghijkl"},
      {"typed within the room", {'Z', 'Y'}, "..ZYcde..", 4, "ZYcdefghijkl"},
      {"typed past the room", {kEnd, kLeft, 'Q'}, "..hijQl..", 6, "abcdefghijQl"},
      {"Del shifts the whole value", {kDel}, "..bcdef..", 2, "bcdefghijkl "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Term t;
    t->say(2, 0, ".........");
    std::string v = "abcdefghijkl";
    int stores = 0;
    t->get(2, 2, std::make_unique<CountedText>(v, stores), "", 5);
    EXPECT_EQ(t.row(2, 0, 8), "..abcde..");
    for (int k : c.keys) t.keys({k});
    t.check([&] {
      EXPECT_EQ(t.row(2, 0, 8), c.shown);
      EXPECT_EQ(t.cursor_row(), 2);
      EXPECT_EQ(t.cursor_col(), c.cursor_col);
    });
    t.keys({key::kCtrlW});
    ASSERT_TRUE(t.completes([&] { t->read(); }));
    EXPECT_EQ(v, c.stored);
    EXPECT_EQ(stores, c.stored == "abcdefghijkl" ? 0 : 1);
    // Left, the GET shows its beginning again.
    EXPECT_EQ(t.row(2, 0, 8), ".." + c.stored.substr(0, 5) + "..");
  }
}

TEST(Picture, YTakesYOrNInEitherCaseStoredUpperCase) {
  struct Case {
    int typed;
    const char* stored;
  };
  for (const Case& c : {Case{'y', "Y"}, Case{'Y', "Y"}, Case{'n', "N"}, Case{'N', "N"}}) {
    Term t;
    std::string answer = " ";
    t->say_get(12, 20, "Save? (Y/N)", std::make_unique<TextVar>(answer), "Y");
    // Refused characters are ignored silently; the one position filled ends the read.
    t.keys({'a', '1', ' ', 'x', c.typed});
    int ended = 0;
    ASSERT_TRUE(t.completes([&] { ended = t->read(); }));
    EXPECT_EQ(ended, c.typed);
    EXPECT_EQ(answer, c.stored);
    EXPECT_EQ(t.row(12, 32, 32), c.stored);
  }
}

TEST(Picture, AnUnknownPictureIsAnError) {
  Term t;
  std::string v = "abc";
  EXPECT_THROW(t->get(1, 1, std::make_unique<TextVar>(v), "999"), std::invalid_argument);
  EXPECT_THROW(t->get(1, 1, nullptr), std::invalid_argument);
}

// --- date GETs

struct DateGet {
  Term t;
  Date value;
  int stores = 0;
  std::string after = "zzzz";
  DateGet(Date d, bool century) : value(d) {
    t->set_century(century);
    t->get(14, 17, std::make_unique<CountedDate>(value, stores));
    t->get(15, 17, std::make_unique<TextVar>(after));
  }
};

TEST(DateGet, ShownAsSayAtShowsDatesWithFixedSlashes) {
  struct Case {
    Date d;
    bool century;
    const char* shown;
  };
  for (const Case& c :
       {Case{{1994, 12, 10}, true, "12/10/1994"}, Case{{1994, 12, 10}, false, "12/10/94"},
        Case{{}, true, "  /  /    "}, Case{{}, false, "  /  /  "}}) {
    DateGet g(c.d, c.century);
    EXPECT_EQ(g.t.row(14, 17, 16 + static_cast<int>(std::string(c.shown).size())), c.shown);
  }
}

TEST(DateGet, AnUnchangedDateIsNotStored) {
  DateGet g({2005, 1, 5}, false);  // shown "01/05/05"; stored back it would read as 1905
  g.t.type("01").keys({key::kEnter, key::kUp, key::kPgDn});
  ASSERT_TRUE(g.t.completes([&] { g.t->read(); }));
  EXPECT_EQ(g.stores, 0);
  EXPECT_EQ(g.value, (Date{2005, 1, 5}));
}

TEST(DateGet, TypedOverTheSlashesWithCenturyOn) {
  DateGet g({1994, 12, 10}, true);
  Term& t = g.t;
  t.type("0105");
  t.check([&] {
    EXPECT_EQ(t.row(14, 17, 26), "01/05/1994");
    EXPECT_EQ(t.cursor_col(), 17 + 6);  // past both slashes
  });
  t.type("1995");  // the last position: as Enter, into the next GET
  t.check([&] {
    EXPECT_EQ(g.value, (Date{1995, 1, 5}));
    EXPECT_EQ(t.cursor_row(), 15);
  });
  t.keys({key::kEsc});
  ASSERT_TRUE(t.completes([&] { t->read(); }));
  EXPECT_EQ(g.value, (Date{1995, 1, 5}));
  EXPECT_EQ(g.stores, 1);
}

// A typed year means 19 and its two digits; a year that reads as it did keeps its
// century, so that changing the day of a date in 2005 does not move it to 1905.
TEST(DateGet, WithCenturyOffATypedTwoDigitYearMeansNineteenHundredAndIt) {
  struct Case {
    Date start;
    const char* typed;
    Date stored;
  };
  for (const Case& c :
       {Case{{1994, 12, 10}, "123195", {1995, 12, 31}}, Case{{1994, 12, 10}, "0105", {1994, 1, 5}},
        Case{{2005, 1, 5}, "0607", {2005, 6, 7}}, Case{{2005, 1, 5}, "060705", {2005, 6, 7}},
        Case{{2005, 1, 5}, "060706", {1906, 6, 7}}, Case{{2000, 2, 29}, "0228", {2000, 2, 28}},
        Case{{}, "070498", {1998, 7, 4}}}) {
    DateGet g(c.start, false);
    g.t.type(c.typed).keys({key::kPgDn});
    ASSERT_TRUE(g.t.completes([&] { g.t->read(); }));
    EXPECT_EQ(g.value, c.stored) << c.typed;
  }
}

TEST(DateGet, AnInvalidDateKeepsTheCursorInTheGet) {
  // Every key that would leave the GET or end the read leaves the cursor in it instead;
  // 0 stands for typing into the last position.
  for (int leave : {key::kEnter, key::kDown, key::kPgDn, key::kPgUp, key::kCtrlW, 0}) {
    DateGet g({1994, 12, 10}, false);
    Term& t = g.t;
    t.type("02/30");  // the slash is refused: "02/30/94", the cursor on the year
    if (leave == 0) {
      t.type("94");
    } else {
      t.keys({leave});
    }
    t.check([&] {
      EXPECT_EQ(t.cursor_row(), 14) << leave;
      EXPECT_EQ(t.cursor_col(), 17) << leave;
      EXPECT_EQ(t.row(14, 17, 24), "02/30/94") << leave;
      EXPECT_EQ(g.stores, 0) << leave;
    });
    // Editing goes on: a valid day, then the read can end.
    t.keys({key::kRight, key::kRight}).type("28").keys({key::kPgDn});
    ASSERT_TRUE(t.completes([&] { EXPECT_EQ(t->read(), key::kPgDn); })) << leave;
    EXPECT_EQ(g.value, (Date{1994, 2, 28})) << leave;
    EXPECT_EQ(g.stores, 1) << leave;
  }
}

TEST(DateGet, EscOnAnInvalidDateGivesBackTheValueOnEntry) {
  DateGet g({1994, 12, 10}, true);
  g.t.type("13").keys({key::kEnter, key::kEsc});
  ASSERT_TRUE(g.t.completes([&] { EXPECT_EQ(g.t->read(), key::kEsc); }));
  EXPECT_EQ(g.value, (Date{1994, 12, 10}));
  EXPECT_EQ(g.stores, 0);
  EXPECT_EQ(g.t.row(14, 17, 26), "12/10/1994");
}

TEST(DateGet, BlankIsTheEmptyDatePartlyBlankIsNotADate) {
  DateGet g({1994, 12, 10}, true);
  Term& t = g.t;
  t.keys({key::kRight, key::kRight}).type("  ").keys({key::kEnter});
  t.check([&] { EXPECT_EQ(t.cursor_row(), 14); });  // "12/  /1994" is refused
  t.keys({key::kHome, key::kCtrlY, key::kEnter});
  t.check([&] {
    EXPECT_EQ(t.cursor_row(), 15);
    EXPECT_TRUE(g.value.empty());
    EXPECT_EQ(t.row(14, 17, 26), "  /  /    ");
  });
  t.keys({key::kEsc});
  ASSERT_TRUE(t.completes([&] { t->read(); }));
  EXPECT_EQ(g.stores, 1);
}

TEST(DateGet, OnlyDigitsAndBlanksAreTyped) {
  DateGet g({1994, 12, 10}, true);
  g.t.keys({'a', '/', '-', '.', 'Z'});
  g.t.check([&] {
    EXPECT_EQ(g.t.cursor_col(), 17);
    EXPECT_EQ(g.t.row(14, 17, 26), "12/10/1994");
  });
  g.t.keys({key::kEsc});
  ASSERT_TRUE(g.t.completes([&] { g.t->read(); }));
}

TEST(DateGet, EndMovesAlongTheTypedPositionsOnly) {
  DateGet g({}, true);
  Term& t = g.t;
  t.type("03");
  t.keys({key::kHome, key::kEnd});
  t.check([&] { EXPECT_EQ(t.cursor_col(), 17 + 3); });
  t.keys({key::kBackspace});
  t.check([&] {
    EXPECT_EQ(t.row(14, 17, 26), "0 /  /    ");
    EXPECT_EQ(t.cursor_col(), 17 + 1);
  });
  t.keys({key::kEsc});
  ASSERT_TRUE(t.completes([&] { t->read(); }));
}

}  // namespace
}  // namespace kd
