// The new-name form (KD_ADD1) on real tables: numbering and dating, paging through older
// records, the end-of-file notice, the save question and what Y and N leave on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/tables.h"
#include "flows/flows.h"
#include "platform/terminal/keys.h"
#include "testing/text.h"
#include "tests/flows/book_fixture.h"

namespace kd::flows_test {
namespace {

using testing::file_bytes;
using testing::Picture;
using testing::trimmed;

constexpr std::uint8_t kCaption = 0x76;   // "GR/W"
constexpr std::uint8_t kValue = 0x70;     // "N/W": field values, marks, the counter
constexpr std::uint8_t kHint = 0x74;      // "R/W"
constexpr std::uint8_t kGrey = 0x77;      // "W/W": the inside of the panels
constexpr std::uint8_t kBody = 0x1F;      // "W+/B"
constexpr std::uint8_t kQuestion = 0x1E;  // "GR+/B"
constexpr std::uint8_t kAnswer = 0x0A;    // "G+/N"
constexpr std::uint8_t kShadow = 0x00;    // "N/N"

constexpr int kKey1Get = 22;  // KEY1's place in the edit order; COMPANY is 0
constexpr int kGetCount = 31;

constexpr const char* kVertical = "\u2502";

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
  operator std::string() const {
    std::string out;
    for (const std::string& c : cells_) out += c;
    return out;
  }

 private:
  std::string& cell(int col) { return cells_.at(static_cast<std::size_t>(col - first_)); }
  int first_;
  std::vector<std::string> cells_;
};

class AddTest : public BookTest {
 protected:
  // `n` older records, each with a last name; record n's COMMON is 20 rather than its
  // number, so the new record's link number shows where it comes from.
  void older_records(int n) {
    for (int r = 1; r <= n; ++r) add({{"LASTNAME", "Older" + std::to_string(r)}});
    store.go_to(static_cast<std::uint32_t>(n));
    store.replace("COMMON", 20.0);
  }

  // Runs the flow as the main menu does: records marked deleted hidden, century on.
  void run_form() {
    store.set_hide_deleted(true);
    ASSERT_TRUE(t.completes([&] { KD_ADD1(s); }));
    EXPECT_TRUE(store.hide_deleted());
    EXPECT_TRUE(t->century());
    EXPECT_EQ(store.selected(), Area::kB);
  }

  void down(int n) {
    for (int i = 0; i < n; ++i) t.keys({key::kDown});
  }

  // The counter at row 14 from column 56, checked when the form next waits for a key.
  void expect_counter(const std::string& counter) {
    t.check([this, counter] {
      EXPECT_EQ(t.row(14, 56, 55 + static_cast<int>(counter.size())), counter);
    });
  }

  // The keyword table as "KEYWORD|NAME|COMMON" rows, values without trailing blanks.
  std::vector<std::string> keyword_rows() {
    store.select(Area::kA);
    std::vector<std::string> rows;
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      rows.push_back(trimmed(store.field("KEYWORD")) + "|" + trimmed(store.field("NAME")) + "|" +
                     std::to_string(static_cast<long>(store.number("COMMON"))));
    }
    store.select(Area::kB);
    return rows;
  }

  std::string field_of(std::uint32_t recno, std::string_view name) {
    store.select(Area::kB);
    store.go_to(recno);
    return trimmed(store.field(name));
  }
};

TEST_F(AddTest, EmptyTableGivesRecordOneLinkedAndDatedTodayOnTheForm) {
  t.time().set_local(1996, 3, 9, 14, 30);
  t.check([&] {
    EXPECT_FALSE(t->century());
    auto row = [](std::string_view caption) {
      return Line(4, 49).put(4, caption).glyph(15, kVertical).glyph(48, kVertical);
    };
    auto phone = [&](std::string_view caption) {
      return std::string(row(caption).put(17, "(   )    -     /"));
    };
    EXPECT_TRUE(t.shows(10, 4, 14, 49,
                        {row("       ZIP").put(22, "-"), phone("PH#1/DESC."), phone("PH#2/DESC."),
                         phone("PH#3/DESC."), row("   UPDATED").put(17, "03/09/96")}));
    EXPECT_EQ(t.row(3, 4, 13), "   COMPANY");
    EXPECT_EQ(t.row(3, 59, 66), "KEYWORDS");
    EXPECT_EQ(t.row(17, 7, 11), "NOTES");
    EXPECT_EQ(t.row(13, 60, 67), "RECORD #");
    EXPECT_TRUE(
        t.shows(21, 5, 22, 69,
                {Line(5, 69).put(17, "Previous Menu <ESCAPE>   Save Changes <ENTER>"),
                 Line(5, 69).put(14, "Next Record <PAGE DOWN>   Previous Record <PAGE UP>")}));
    // Captions brown on white; marks and every field value black on white; hints red.
    const std::string phone_colours = std::string(16, 'v') + "w" + std::string(14, 'v');
    EXPECT_TRUE(t.coloured(10, 4, 13, 13, {{kCaption, 'c'}}, Picture(4, std::string(10, 'c'))));
    EXPECT_TRUE(
        t.coloured(10, 17, 14, 47, {{kValue, 'v'}, {kGrey, 'w'}},
                   {std::string(10, 'v') + std::string(21, 'w'), phone_colours, phone_colours,
                    phone_colours, std::string(8, 'v') + std::string(23, 'w')}));
    EXPECT_TRUE(t.coloured(3, 17, 3, 46, {{kValue, 'v'}}, {std::string(30, 'v')}));
    EXPECT_TRUE(t.coloured(13, 60, 14, 66, {{kHint, 'r'}, {kValue, 'v'}, {kGrey, 'w'}},
                           {"rrrrrrr", "vvvvvww"}));
    EXPECT_TRUE(t.coloured(21, 17, 22, 18, {{kHint, 'r'}}, {"rr", "rr"}));
    EXPECT_EQ(t.cursor_row(), 3);  // editing starts in COMPANY
    EXPECT_EQ(t.cursor_col(), 17);
  });
  expect_counter("      1/1");
  t.keys({key::kEsc, key::kEnter});  // Enter on the question takes the default Y
  run_form();

  ASSERT_EQ(store.reccount(), 1u);
  store.go_to(1);
  EXPECT_FALSE(store.deleted());
  EXPECT_EQ(store.number("COMMON"), 1);
  EXPECT_EQ(store.date("UPDATED"), "19960309");
  for (std::string_view f :
       {kFirstNameIndex, kLastNameIndex, kCompanyIndex, kLinkIndex, kKeywordIndex}) {
    EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
  }
  EXPECT_TRUE(keyword_rows().empty());
}

TEST_F(AddTest, TwelveRecordsGiveRecord13LinkedAfterThePreviousRecord) {
  older_records(12);
  expect_counter("     13/13");
  t.keys({key::kEsc, 'Y'});
  run_form();
  ASSERT_EQ(store.reccount(), 13u);
  store.go_to(13);
  EXPECT_EQ(store.number("COMMON"), 21);
  EXPECT_EQ(store.date("UPDATED"), "19950605");
  EXPECT_EQ(trimmed(store.field("COMPANY")), "");
}

TEST_F(AddTest, QuestionBoxAndTypedAnswer) {
  older_records(2);
  t.keys({key::kEsc});
  t.check([&] {
    const std::string frame_top = "\u2554" + [] {
      std::string line;
      for (int i = 0; i < 44; ++i) line += "\u2550";
      return line;
    }() + "\u2557";
    EXPECT_TRUE(t.shows(6, 15, 7, 60,
                        {frame_top, Line(15, 60)
                                        .glyph(15, "\u2551")
                                        .put(17, "Do You Want To Save The New Entry?  Y/N ")
                                        .put(58, "Y")
                                        .glyph(60, "\u2551")}));
    EXPECT_TRUE(
        t.coloured(6, 15, 9, 62, {{kBody, 'b'}, {kQuestion, 'q'}, {kAnswer, 'a'}, {kShadow, 's'}},
                   {std::string(46, 'b') + "??", "bb" + std::string(40, 'q') + "bab" + "bss",
                    std::string(46, 'b') + "ss", "??" + std::string(46, 's')}));
    EXPECT_EQ(t.cursor_row(), 7);
    EXPECT_EQ(t.cursor_col(), 58);
  });
  t.keys({'x', 'n'});  // only Y or N is taken
  run_form();
  EXPECT_EQ(store.reccount(), 2u);
}

// Changes made to an older record reached by PgUp stay, whatever the answer.
class AddAnswerTest : public AddTest, public ::testing::WithParamInterface<int> {};

TEST_P(AddAnswerTest, OlderRecordReachedByPgUpKeepsItsChanges) {
  older_records(12);
  reindex();
  const std::vector<std::string> files = {"KD_KEY.DAT",
                                          std::string(kFirstNameIndex),
                                          std::string(kLastNameIndex),
                                          std::string(kCompanyIndex),
                                          std::string(kLinkIndex),
                                          std::string(kKeywordIndex)};
  std::vector<std::string> before;
  for (const std::string& f : files) before.push_back(file_bytes(dir / f));

  t.keys({key::kPgUp});
  expect_counter("     12/13");
  t.type("Acme Ltd").keys({key::kDown});
  t.keys({key::kEsc, GetParam()});
  run_form();

  EXPECT_EQ(field_of(12, "COMPANY"), "Acme Ltd");
  EXPECT_EQ(field_of(12, "LASTNAME"), "Older12");
  if (GetParam() == 'N') {
    EXPECT_EQ(store.reccount(), 12u);
    for (std::uint32_t r = 1; r <= 12; ++r) {
      store.go_to(r);
      EXPECT_EQ(store.number("COMMON"), r);
    }
    // Neither the indexes nor the keyword table were touched.
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(file_bytes(dir / files[i]), before[i]) << files[i];
    }
  } else {
    EXPECT_EQ(store.reccount(), 13u);
    // The company index was built again and finds the changed record.
    store.set_indexes({std::string(kCompanyIndex)});
    store.seek("ACME");
    ASSERT_FALSE(store.eof());
    EXPECT_EQ(store.recno(), 12u);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, AddAnswerTest, ::testing::Values('N', 'Y'));

TEST_F(AddTest, PgUpOnRecordOneStaysOnIt) {
  add({{"LASTNAME", "Only"}});
  t.keys({key::kPgUp});
  expect_counter("      1/2");
  t.keys({key::kPgUp});
  expect_counter("      1/2");
  t.check([&] { EXPECT_EQ(t.row(5, 17, 20), "Only"); });
  t.keys({key::kPgDn});
  expect_counter("      2/2");
  t.keys({key::kEsc, 'Y'});
  run_form();
  EXPECT_EQ(store.reccount(), 2u);
}

TEST_F(AddTest, PgDnOnTheNewRecordShowsTheEndOfFileNoticeAndComesBack) {
  older_records(3);
  t.keys({key::kPgDn});
  t.check([&] {
    EXPECT_TRUE(t.shows(
        21, 5, 22, 69,
        {Line(5, 69), Line(5, 69).put(18, "You Are At The End Of The File, Hit Any Key.")}));
    EXPECT_TRUE(t.coloured(22, 18, 22, 61, {{kHint, 'r'}}, {std::string(44, 'r')}));
    EXPECT_FALSE(t.screen().cursor_visible());
  });
  t.keys({key::kEsc});  // only closes the notice
  t.check([&] {
    EXPECT_TRUE(
        t.shows(21, 5, 22, 69,
                {Line(5, 69).put(17, "Previous Menu <ESCAPE>   Save Changes <ENTER>"),
                 Line(5, 69).put(14, "Next Record <PAGE DOWN>   Previous Record <PAGE UP>")}));
    EXPECT_TRUE(t.screen().cursor_visible());
  });
  expect_counter("      4/4");
  t.keys({key::kEsc, 'N'});
  run_form();
  EXPECT_EQ(store.reccount(), 3u);
}

TEST_F(AddTest, EnterPastTheLastFieldEditsTheSameRecordFromCompany) {
  for (int i = 0; i < kGetCount; ++i) t.keys({key::kEnter});
  t.check([&] {
    EXPECT_EQ(t.cursor_row(), 3);
    EXPECT_EQ(t.cursor_col(), 17);
  });
  expect_counter("      1/1");
  t.type("Again").keys({key::kDown, key::kEsc, 'Y'});
  run_form();
  ASSERT_EQ(store.reccount(), 1u);
  EXPECT_EQ(field_of(1, "COMPANY"), "Again");
}

TEST_F(AddTest, SavingOnAnOlderRecordAppendsTheNewRecordsKeywordEntries) {
  add({{"LASTNAME", "Older"}, {"FIRSTNAME", "Olga"}, {"KEY1", "rope"}});
  reindex();
  ASSERT_EQ(keyword_rows(), std::vector<std::string>({"rope|Older, Olga|1"}));
  t.keys({key::kDown}).type("Nora").keys({key::kDown}).type("Newman");
  down(kKey1Get - 2);
  t.type("sails").keys({key::kDown, key::kPgUp});
  expect_counter("      1/2");
  t.keys({key::kEsc, 'Y'});
  run_form();
  EXPECT_EQ(keyword_rows(),
            std::vector<std::string>({"rope|Older, Olga|1", "sails|Newman, Nora|2"}));
}

TEST_F(AddTest, CompanyAndTwoKeywordsWithoutNamesGiveTwoCompanyEntries) {
  t.type("Harbor Supply");
  down(kKey1Get);
  t.type("boats").keys({key::kEnter}).type("rope").keys({key::kEnter});
  t.keys({key::kEsc, key::kEnter});
  run_form();
  EXPECT_EQ(keyword_rows(),
            std::vector<std::string>({"boats|Harbor Supply|1", "rope|Harbor Supply|1"}));
}

}  // namespace
}  // namespace kd::flows_test
