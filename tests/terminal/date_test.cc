/*
 * Checks the date conversions: month/day/year text with a two- or four-digit year, parsing that
 * text back, weekday and month names, a day count from 1970-01-01 and back again, and the
 * eight-digit year-month-day form. The empty Date{} is the blank date throughout: it prints as
 * blanks of the text's width and parses back from blanks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/date.h"

namespace kd {
namespace {

// The century flag only sets the year width, so without it 1900 prints as "00" and the century is
// lost.
TEST(DateText, MonthDayYearByTheCenturySetting) {
  struct Case {
    Date d;
    bool century;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{1994, 12, 10}, true, "12/10/1994"},
      {{1994, 12, 10}, false, "12/10/94"},
      {{2005, 1, 5}, true, "01/05/2005"},
      {{2005, 1, 5}, false, "01/05/05"},
      {{1900, 3, 1}, false, "03/01/00"},
      {{}, true, "          "},
      {{}, false, "        "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date_text(c.d, c.century), c.text) << c.d.year << "-" << c.d.month << "-" << c.d.day;
  }
}

TEST(DateText, ReadsBackTypedForms) {
  struct Case {
    std::string text;
    bool century;
    bool ok;
    Date d;
  };
  // A blank may stand before or after a digit inside a field, but a blank between two digits, as
  // in "1 2", is refused.
  const std::vector<Case> cases = {
      {"12/10/1994", true, true, {1994, 12, 10}},
      {"12/10/94", false, true, {1994, 12, 10}},
      {"01/05/05", false, true, {1905, 1, 5}},  // a two-digit year is 19 and those digits
      {"02/29/2000", true, true, {2000, 2, 29}},
      {"02/29/00", false, false, {}},  // 1900 was no leap year
      {"02/29/1996", true, true, {1996, 2, 29}},
      {"02/30/1994", true, false, {}},
      {"13/01/1994", true, false, {}},
      {"00/10/1994", true, false, {}},
      {"12/00/1994", true, false, {}},
      {"12/32/1994", true, false, {}},
      {"04/31/94", false, false, {}},
      {" 1/ 5/94", false, true, {1994, 1, 5}},
      {"1 /5 /94", false, true, {1994, 1, 5}},
      {"  /  /    ", true, true, {}},  // blank is the empty date
      {"  /  /  ", false, true, {}},
      {"          ", true, true, {}},
      {"12/  /1994", true, false, {}},  // partly blank is not a date
      {"12/10/    ", true, false, {}},
      {"1 2/10/94", false, false, {}},
      {"ab/cd/efgh", true, false, {}},
      {"12/10/0000", true, false, {}},
  };
  for (const Case& c : cases) {
    // Starts from a non-empty date, so a successful parse of blanks is seen to overwrite it with
    // the empty date.
    Date d{7, 7, 7};
    EXPECT_EQ(parse_date_text(c.text, c.century, d), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(d, c.d) << '"' << c.text << '"';
    }
  }
}

TEST(DateNames, EnglishDayAndMonthNames) {
  struct Case {
    Date d;
    int dow;
    std::string day;
    std::string month;
  };
  // day_of_week counts from Sunday as 0 to Saturday as 6.
  const std::vector<Case> cases = {
      {{1994, 12, 10}, 6, "Saturday", "December"}, {{1995, 6, 5}, 1, "Monday", "June"},
      {{2000, 2, 29}, 2, "Tuesday", "February"},   {{1970, 1, 1}, 4, "Thursday", "January"},
      {{1900, 3, 1}, 4, "Thursday", "March"},      {{1, 1, 1}, 1, "Monday", "January"},
      {{9999, 12, 31}, 5, "Friday", "December"},   {{2023, 10, 1}, 0, "Sunday", "October"},
      {{2024, 7, 3}, 3, "Wednesday", "July"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_of_week(c.d), c.dow);
    EXPECT_EQ(day_name(c.d), c.day);
    EXPECT_EQ(month_name(c.d), c.month);
  }
  EXPECT_EQ(day_name(Date{}), "");
  EXPECT_EQ(month_name(Date{}), "");
}

TEST(DateNames, DayNumbersRoundTrip) {
  // Counts days since 1970-01-01, negative before it; 1994-12-10 lies 9109 days after.
  EXPECT_EQ(day_number(Date{1970, 1, 1}), 0);
  EXPECT_EQ(day_number(Date{1994, 12, 10}), 9109);
  EXPECT_EQ(day_number(Date{1, 1, 1}), -719162);
  // Steps of 997 days run from 0001-01-01 up to 9999-12-31. Each number must give a valid date
  // that maps back to the same number.
  for (std::int64_t n = -719162; n <= 2932896; n += 997) {
    const Date d = date_from_day_number(n);
    ASSERT_TRUE(is_valid_date(d.year, d.month, d.day)) << n;
    ASSERT_EQ(day_number(d), n);
  }
}

TEST(DbfDate, EightDigitsYearMonthDay) {
  EXPECT_EQ(date_to_dbf(Date{1994, 12, 10}), "19941210");
  EXPECT_EQ(date_to_dbf(Date{2005, 1, 5}), "20050105");
  EXPECT_EQ(date_to_dbf(Date{}), "        ");
  EXPECT_EQ(date_from_dbf("19941210"), (Date{1994, 12, 10}));
  EXPECT_EQ(date_from_dbf("20000229"), (Date{2000, 2, 29}));
  // Wrong length, blanks, letters, an impossible day and the all-zero form each give the empty
  // date, not an error.
  for (const char* bad :
       {"        ", "19940230", "1994121", "199412100", "1994 210", "abcdefgh", "00000000", ""}) {
    EXPECT_TRUE(date_from_dbf(bad).empty()) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace kd
