// The name card (KD_LOOK3, KD_LOOK4) on a 120-record address book with real indexes.
#include "flows/name_card.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/tables.h"
#include "platform/terminal/keys.h"
#include "tests/flows/book_fixture.h"

namespace kd::flows_test {
namespace {

using testing::Picture;

constexpr std::uint8_t kValue = 0x71;    // "B/W"
constexpr std::uint8_t kFooter = 0x74;   // "R/W"
constexpr std::uint8_t kCounter = 0x70;  // "N/W"
constexpr std::uint8_t kGrey = 0x77;     // "W/W"

// One screen row from column `first` to `last` as UTF-8, built cell by cell.
class Line {
 public:
  Line(int first, int last)
      : first_(first), cells_(static_cast<std::size_t>(last - first + 1), " ") {}
  Line& put(int col, std::string_view ascii) {
    for (std::size_t i = 0; i < ascii.size(); ++i) cell(col + static_cast<int>(i)) = ascii[i];
    return *this;
  }
  Line& glyph(int col, std::string_view utf8) {
    cell(col) = utf8;
    return *this;
  }
  std::string str() const {
    std::string out;
    for (const std::string& c : cells_) out += c;
    return out;
  }

 private:
  std::string& cell(int col) { return cells_.at(static_cast<std::size_t>(col - first_)); }
  int first_;
  std::vector<std::string> cells_;
};

constexpr std::string_view kPhoneTemplate = "(   )    -     /";
constexpr const char* kVertical = "\u2502";

std::string lastname(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Lastname%03d", n % 1000);
  return buf;
}

// 120 records whose last names run backwards: record r is "Lastname(121-r)", so the
// last-name order is the reverse of the record order. Record 7 has every field filled.
class CardTest : public BookTest {
 protected:
  void SetUp() override {
    for (int r = 1; r <= 120; ++r) {
      if (r == 7) {
        add({{"COMPANY", "Lighthouse Point Trading Co."},
             {"FIRSTNAME", "Eleanor"},
             {"LASTNAME", lastname(114)},
             {"ADDRESS1", "14 Quay Street"},
             {"ADDRESS2", "Suite 200"},
             {"CITY", "Port Wendell"},
             {"STATE", "Maine"},
             {"ZIP1", "04101"},
             {"ZIP2", "2207"},
             {"PH1_AREA", "207"},
             {"PH1_EX", "555"},
             {"PH1_NO", "0142"},
             {"PH1_NOTE", "office"},
             {"PH2_AREA", "207"},
             {"PH2_EX", "555"},
             {"PH2_NO", "0199"},
             {"PH2_NOTE", "fax"},
             {"PH3_AREA", "800"},
             {"PH3_EX", "555"},
             {"PH3_NO", "0100"},
             {"PH3_NOTE", "toll free"},
             {"UPDATED", "19940105"},
             {"KEY1", "boats"},
             {"KEY2", "ROPE"},
             {"KEY4", "sails"},
             {"KEY6", "charts"},
             {"NOTE1", "Ask for the dock master."},
             {"NOTE3", "Closed on Sundays"}});
      } else {
        char first[16];
        std::snprintf(first, sizeof first, "First%03d", r);
        add({{"LASTNAME", lastname(121 - r)}, {"FIRSTNAME", first}});
      }
    }
    reindex();
  }

  void look_up_last_name(std::string_view medit) {
    store.set_indexes({std::string(kLastNameIndex)});
    EXPECT_TRUE(t.completes([&] { KD_LOOK3(s, medit); }));
  }

  // The counter as the card shows it: the record number in seven columns, "/", the count.
  void expect_record(int recno) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%7d/120", recno);
    t.check([this, text = std::string(buf)] { EXPECT_EQ(t.row(14, 56, 66), text); });
  }
  void expect_footer(bool end_of_file) {
    t.check([this, end_of_file] {
      const Picture footer =
          end_of_file
              ? Picture{Line(5, 69).str(),
                        Line(5, 69).put(18, "You Are At The End Of The File, Hit Any Key.").str()}
              : Picture{Line(5, 69).put(27, "Previous Menu <ESCAPE>").str(),
                        Line(5, 69)
                            .put(14, "Next Record <PAGE DOWN>   Previous Record <PAGE UP>")
                            .str()};
      EXPECT_TRUE(t.shows(21, 5, 22, 69, footer));
    });
  }
};

TEST_F(CardTest, ShowsRecord7Of120WithEveryValueAtItsPlaceAndFullWidth) {
  t.check([&] {
    EXPECT_FALSE(t->century());
    EXPECT_FALSE(t.screen().cursor_visible());
    auto row = [](std::string_view caption) {
      return Line(4, 49).put(4, caption).glyph(15, kVertical).glyph(48, kVertical);
    };
    auto phone = [&](std::string_view caption, std::string_view area, std::string_view ex,
                     std::string_view no, std::string_view note) {
      return row(caption)
          .put(17, kPhoneTemplate)
          .put(18, area)
          .put(23, ex)
          .put(27, no)
          .put(34, note)
          .str();
    };
    EXPECT_TRUE(t.shows(
        3, 4, 14, 49,
        {row("   COMPANY").put(17, "Lighthouse Point Trading Co.").str(),
         row("FIRST NAME").put(17, "Eleanor").str(), row(" LAST NAME").put(17, "Lastname114").str(),
         row(" ADDRESS 1").put(17, "14 Quay Street").str(),
         row(" ADDRESS 2").put(17, "Suite 200").str(),
         row("      CITY").put(17, "Port Wendell").str(), row("     STATE").put(17, "Maine").str(),
         row("       ZIP").put(17, "04101").put(22, "-").put(23, "2207").str(),
         phone("PH#1/DESC.", "207", "555", "0142", "office"),
         phone("PH#2/DESC.", "207", "555", "0199", "fax"),
         phone("PH#3/DESC.", "800", "555", "0100", "toll free"),
         row("   UPDATED").put(17, "01/05/94").str()}));
    // Each value over its whole stored width in blue on white.
    auto b = [](int n, int rest) { return std::string(n, 'b') + std::string(rest, 'w'); };
    const std::string phone_colours = std::string(16, 'b') + "w" + std::string(14, 'b');
    EXPECT_TRUE(t.coloured(3, 17, 14, 47, {{kValue, 'b'}, {kGrey, 'w'}},
                           {b(30, 1), b(20, 11), b(25, 6), b(30, 1), b(30, 1), b(25, 6), b(20, 11),
                            b(10, 21), phone_colours, phone_colours, phone_colours, b(8, 23)}));

    auto key_row = [](std::string_view digit, std::string_view key) {
      return Line(52, 73)
          .put(52, digit)
          .glyph(54, kVertical)
          .put(56, key)
          .glyph(73, kVertical)
          .str();
    };
    EXPECT_TRUE(t.shows(5, 52, 10, 73,
                        {key_row("1", "boats"), key_row("2", "ROPE"), key_row("3", ""),
                         key_row("4", "sails"), key_row("5", ""), key_row("6", "charts")}));
    EXPECT_TRUE(t.coloured(5, 56, 10, 70, {{kValue, 'b'}}, Picture(6, std::string(15, 'b'))));

    auto note_row = [](std::string_view label, std::string_view note) {
      return Line(7, 66)
          .put(7, label)
          .glyph(13, kVertical)
          .put(15, note)
          .glyph(66, kVertical)
          .str();
    };
    EXPECT_TRUE(t.shows(17, 7, 19, 66,
                        {note_row("NOTES", "Ask for the dock master."), note_row("", ""),
                         note_row("", "Closed on Sundays")}));
    EXPECT_TRUE(t.coloured(17, 15, 19, 64, {{kValue, 'b'}}, Picture(3, std::string(50, 'b'))));

    // "RECORD #" over six blanks and the 7 in columns 56-62, then "/120".
    EXPECT_TRUE(t.shows(13, 56, 14, 71, {"    RECORD #    ", "      7/120     "}));
    EXPECT_TRUE(t.coloured(13, 56, 14, 71, {{kFooter, 'r'}, {kCounter, 'n'}, {kGrey, 'w'}},
                           {"wwwwrrrrrrrrwwww", "nnnnnnnnnnnwwwww"}));
  });
  expect_footer(false);
  // The entry after it in last-name order is record 6, which holds only its names: every
  // value of record 7 is covered.
  t.keys({key::kPgDn});
  expect_record(6);
  t.check([&] {
    Picture values;
    for (int r = 3; r <= 14; ++r) {
      Line l(17, 47);
      if (r == 4) l.put(17, "First006");
      if (r == 5) l.put(17, "Lastname115");
      if (r == 10) l.put(22, "-");
      if (r >= 11 && r <= 13) l.put(17, kPhoneTemplate);
      values.push_back(l.str());
    }
    EXPECT_TRUE(t.shows(3, 17, 14, 47, values));
    EXPECT_TRUE(t.shows(5, 56, 10, 70, Picture(6, std::string(15, ' '))));
    EXPECT_TRUE(t.shows(17, 15, 19, 64, Picture(3, std::string(50, ' '))));
  });
  t.keys({key::kEsc});
  look_up_last_name("lastname114");
  EXPECT_TRUE(t->century());
  EXPECT_TRUE(t.screen().cursor_visible());
}

// Paging follows the index of the search, past the matching names, in both directions.
TEST_F(CardTest, PagingWalksTheWholeIndexInItsOrder) {
  struct Case {
    const char* what;
    const char* medit;
    std::vector<int> keys;
    int recno;  // the record shown at the end
  };
  const int PD = key::kPgDn;
  const int PU = key::kPgUp;
  const std::vector<Case> cases = {
      {"the first match", "lastname11", {}, 11},
      {"PgDn past the matches", "LASTNAME00", std::vector<int>(12, PD), 108},
      {"PgUp steps back in last-name order", "lastname005", {PU, PU}, 118},
      {"PgUp at the first entry stays", "lastname001", {PU}, 120},
      {"other keys show the same entry", "lastname050", {'x', key::kEnter, key::kF1, key::kUp}, 71},
      {"PgDn past the last entry comes back to it", "lastname119", {PD, PD, 'x'}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k : c.keys) t.script().key(k);
    expect_record(c.recno);
    expect_footer(false);
    t.keys({key::kEsc});
    look_up_last_name(c.medit);
  }
}

TEST_F(CardTest, EndOfFileNoticeTakesOneKeyEvenEscAndTheFooterComesBack) {
  t.keys({key::kPgDn});
  expect_footer(true);
  t.check([&] {
    EXPECT_TRUE(
        t.coloured(21, 5, 22, 69, {{kFooter, 'r'}}, {std::string(65, 'r'), std::string(65, 'r')}));
  });
  t.keys({key::kEsc});  // closes the notice only
  expect_record(1);
  expect_footer(false);
  t.check([&] {
    EXPECT_TRUE(t.coloured(21, 27, 21, 48, {{kFooter, 'r'}}, {std::string(22, 'r')}));
    EXPECT_EQ(t.row(5, 17, 27), "Lastname120");
  });
  t.keys({key::kEsc});
  look_up_last_name("lastname120");
  EXPECT_TRUE(t->century());
}

// A keyword pick shows the entry with the picked link number and pages in link order.
TEST_F(CardTest, LinkNumberCardPagesInRecordOrder) {
  store.set_indexes({std::string(kLinkIndex)});
  s.XCOMMON = 7;
  expect_record(7);
  t.keys({key::kPgDn});
  expect_record(8);
  t.keys({key::kPgUp, key::kPgUp});
  expect_record(6);
  t.keys({key::kEsc});
  EXPECT_TRUE(t.completes([&] { KD_LOOK4(s, "boats"); }));
}

TEST_F(CardTest, NotFoundNamesTheTypedTextTrimmedInUpperCase) {
  struct Case {
    const char* what;
    bool by_link;
    const char* medit;
    const char* shown;
  };
  for (const Case c : {Case{"a name", false, "  zz                  ", "  ZZ"},
                       Case{"a link number", true, "sailing  ", "SAILING"}}) {
    SCOPED_TRACE(c.what);
    t.check([&] {
      EXPECT_EQ(t.row(7, 23, 53), "There Is No Name On File Called");
      EXPECT_EQ(t.row(8, 23, 23 + static_cast<int>(std::string(c.shown).size())),
                std::string(c.shown) + " ");
    });
    t.keys({'k'});
    if (c.by_link) {
      store.set_indexes({std::string(kLinkIndex)});
      s.XCOMMON = 999;
      EXPECT_TRUE(t.completes([&] { KD_LOOK4(s, c.medit); }));
    } else {
      look_up_last_name(c.medit);
    }
    EXPECT_TRUE(t->century());
    EXPECT_TRUE(t.screen().cursor_visible());
    EXPECT_EQ(t.script().pending(), 0u);
  }
}

}  // namespace
}  // namespace kd::flows_test
