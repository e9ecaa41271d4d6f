#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Calendar dates as the screen shows and edits them. Day and month names are English
// whatever the locale.
namespace kd {

struct Date {
  int year = 0;  // 0 means the empty date
  int month = 0;
  int day = 0;
  bool empty() const { return year == 0; }
  friend bool operator==(const Date&, const Date&) = default;
};

bool is_valid_date(int year, int month, int day);
// 0 Sunday .. 6 Saturday; the date must be valid.
int day_of_week(const Date& d);
// "Saturday", "December"; empty for a date that is not valid.
std::string_view day_name(const Date& d);
std::string_view month_name(const Date& d);

// "12/10/1994" with century on, "12/10/94" with it off; blanks of that width when empty.
std::string date_text(const Date& d, bool century);
// Reads the text form back; blank (spaces and separators only) is the empty date. With
// century off a two-digit year means 19 and those digits. False when not a valid date.
bool parse_date_text(std::string_view text, bool century, Date& out);

// Days since 1 January 1970 (negative before it) and back; the date must be valid.
std::int64_t day_number(const Date& d);
Date date_from_day_number(std::int64_t days);

// "YYYYMMDD" <-> Date; eight blanks (or anything not a valid date) is the empty date.
Date date_from_dbf(std::string_view eight);
std::string date_to_dbf(const Date& d);

}  // namespace kd
