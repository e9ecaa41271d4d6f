// The name card (KD_LOOK3, KD_LOOK4) on a 120-record address book with real indexes.
#include "flows/name_card.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/tables.h"
#include "platform/terminal/keys.h"
#include "tests/flows/book_fixture.h"
#include "tests/flows/name_form_picture.h"

namespace kd::flows_test {
namespace {

constexpr std::uint8_t kFooter = 0x74;  // "R/W"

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
      EXPECT_TRUE(t.shows(21, 5, 22, 69, (end_of_file ? kEndOfFileNotice : kCardFooter).text));
    });
  }
};

// Record 7 of 120 as the card shows it: every value at its place over its whole stored
// width in blue on white, the record number in the seven columns 56-62, then "/120".
TEST_F(CardTest, ShowsRecord7Of120WithEveryValueAtItsPlaceAndFullWidth) {
  t.check([&] {
    EXPECT_FALSE(t->century());
    EXPECT_FALSE(t.screen().cursor_visible());
    const FormValues record7 = {
        {
            "Lighthouse Point Trading Co.",
            "Eleanor",
            "Lastname114",
            "14 Quay Street",
            "Suite 200",
            "Port Wendell",
            "Maine",
            "04101-2207",
            "(207) 555-0142 / office",
            "(207) 555-0199 / fax",
            "(800) 555-0100 / toll free",
            "01/05/94",
        },
        {
            "boats",
            "ROPE",
            "",
            "sails",
            "",
            "charts",
        },
        {
            "Ask for the dock master.",
            "",
            "Closed on Sundays",
        },
        "      7/120",
        "nnnnnnnnnnn",
    };
    const FormPicture card = name_form(kCardFooter, record7);
    EXPECT_TRUE(t.shows(0, 0, 24, 79, card.text));
    EXPECT_TRUE(t.coloured(0, 0, 24, 79, kCardLegend, card.colours));
  });
  // The entry after it in last-name order is record 6, which holds only its names: every
  // value of record 7 is covered.
  t.keys({key::kPgDn});
  expect_record(6);
  t.check([&] {
    const FormPicture card =
        name_form(kCardFooter, {{"", "First006", "Lastname115"}, {}, {}, "      6/120", ""});
    EXPECT_TRUE(t.shows(0, 0, 24, 79, card.text));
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
    EXPECT_TRUE(t.coloured(21, 5, 22, 69, {{kFooter, 'r'}}, kEndOfFileNotice.colours));
  });
  t.keys({key::kEsc});  // closes the notice only
  expect_record(1);
  expect_footer(false);
  t.check([&] {
    EXPECT_TRUE(t.coloured(21, 27, 21, 48, {{kFooter, 'r'}}, {"rrrrrrrrrrrrrrrrrrrrrr"}));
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
