// The new-name form (KD_ADD1) on real tables: numbering and dating, paging through older
// records, the end-of-file notice, the save question and what Y and N leave on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/tables.h"
#include "flows/flows.h"
#include "platform/terminal/keys.h"
#include "testing/text.h"
#include "tests/flows/book_fixture.h"
#include "tests/flows/name_form_picture.h"

namespace kd::flows_test {
namespace {

using testing::file_bytes;
using testing::Legend;
using testing::trimmed;

constexpr std::uint8_t kHint = 0x74;  // "R/W"

constexpr int kKey1Get = 22;  // KEY1's place in the edit order; COMPANY is 0
constexpr int kGetCount = 31;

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

// The new record on the form: captions brown on white, "RECORD #" and the footer red,
// the marks, every field value and the counter black on white; today's date with a
// two-digit year; editing starts in COMPANY.
TEST_F(AddTest, EmptyTableGivesRecordOneLinkedAndDatedTodayOnTheForm) {
  t.time().set_local(1996, 3, 9, 14, 30);
  t.check([&] {
    EXPECT_FALSE(t->century());
    const FormValues record1 = {
        {
            "",
            "",
            "",
            "",
            "",
            "",
            "",
            "",
            "",
            "",
            "",
            "03/09/96",
        },
        {},
        {},
        "      1/1",
        "vvvvvvvvv",
    };
    const FormPicture form = name_form(kNewNameFooter, record1);
    EXPECT_TRUE(t.shows(0, 0, 24, 79, form.text));
    EXPECT_TRUE(t.coloured(0, 0, 24, 79, kNewNameLegend, form.colours));
    EXPECT_EQ(t.cursor_row(), 3);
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

// The save question over the form: frame and body bright white on blue (b), the
// question yellow on blue (q), the answer bright green on black (a); the shadow black (s)
// two columns right and one row down over the form (d, w, v).
TEST_F(AddTest, QuestionBoxAndTypedAnswer) {
  older_records(2);
  t.keys({key::kEsc});
  t.check([&] {
    EXPECT_TRUE(t.shows(6, 15, 9, 62,
                        {
                            "╔════════════════════════════════════════════╗  ",
                            "║ Do You Want To Save The New Entry?  Y/N  Y ║  ",
                            "╚════════════════════════════════════════════╝  ",
                            "│                                               ",
                        }));
    const Legend legend = {{0x1F, 'b'}, {0x1E, 'q'}, {0x0A, 'a'}, {0x00, 's'},
                           {0x78, 'd'}, {0x77, 'w'}, {0x70, 'v'}};
    EXPECT_TRUE(t.coloured(6, 15, 9, 62, legend,
                           {
                               "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbvv",
                               "bbqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqbabbss",
                               "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbss",
                               "dwssssssssssssssssssssssssssssssssssssssssssssss",
                           }));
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
    // Only the new record went: the others keep their numbers as they were.
    for (std::uint32_t r = 1; r <= 12; ++r) {
      store.go_to(r);
      EXPECT_EQ(store.number("COMMON"), r == 12 ? 20 : r);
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

INSTANTIATE_TEST_SUITE_P(Answers, AddAnswerTest, ::testing::Values('N', 'Y'),
                         [](const ::testing::TestParamInfo<int>& answer) {
                           return "Answer" + std::string(1, static_cast<char>(answer.param));
                         });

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
    EXPECT_TRUE(t.shows(21, 5, 22, 69, kEndOfFileNotice.text));
    EXPECT_TRUE(t.coloured(21, 5, 22, 69, {{kHint, 'r'}}, kEndOfFileNotice.colours));
    EXPECT_FALSE(t.screen().cursor_visible());
  });
  t.keys({key::kEsc});  // only closes the notice
  t.check([&] {
    EXPECT_TRUE(t.shows(21, 5, 22, 69, kNewNameFooter.text));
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
