/*
 * Converts calendar dates between Date values, the on-screen "MM/DD/YYYY" or "MM/DD/YY" text, the
 * eight-digit "YYYYMMDD" stored form and a day count from 1 January 1970. is_valid_date is the
 * common gate: parsing, day names and the stored-form reader all pass through it, and only years 1
 * to 9999 get through. The empty date (year 0) becomes blanks of the right width on output and
 * comes back from blank input. day_of_week works from the day count, so it needs a valid date.
 */
#include "platform/terminal/date.h"

#include <array>
#include <cstdio>

namespace kd {
namespace {

constexpr std::array<std::string_view, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  // Month must be 1 to 12; the one caller, is_valid_date, checks that before calling.
  return kDays[static_cast<std::size_t>(month - 1)];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One number of the text form: digits with blanks around them. Returns -1 for a field
// of blanks only, -2 for anything else that is not a number.
int read_number(std::string_view field) {
  std::size_t b = 0;
  std::size_t e = field.size();
  while (b < e && field[b] == ' ') ++b;
  while (e > b && field[e - 1] == ' ') --e;
  if (b == e) return -1;
  int value = 0;
  for (std::size_t i = b; i < e; ++i) {
    // A blank inside the digits also fails, so "1 2" gives -2 while " 12 " gives 12.
    if (!is_digit(field[i])) return -2;
    value = value * 10 + (field[i] - '0');
  }
  return value;
}

}  // namespace

bool is_valid_date(int year, int month, int day) {
  // Four digits at most, the width of both the century text and the stored form.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  return day >= 1 && day <= days_in_month(year, month);
}

// Proleptic Gregorian day count (the usual era-based civil-calendar conversion).
std::int64_t day_number(const Date& d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end.
  const std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  // Floors the division for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // mp is 0 for March through 11 for February.
  const std::int64_t mp = (d.month + 9) % 12;
  // (153 * mp + 2) / 5 gives the days before the month in the March-based year; January (mp 10)
  // gives 306.
  const std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked case 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080; 4 * 146097 + 135080 -
  // 719468 = 0.
  return era * 146097 + doe - 719468;
}

Date date_from_day_number(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return Date{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

int day_of_week(const Date& d) {
  // 1 January 1970 was a Thursday.
  const std::int64_t n = (day_number(d) + 4) % 7;
  // The remainder is negative before 1970: 1969-12-27 is day -5, giving -1, which becomes 6
  // (Saturday).
  return static_cast<int>(n < 0 ? n + 7 : n);
}

std::string_view day_name(const Date& d) {
  // Checked here because day_of_week assumes a valid date.
  if (!is_valid_date(d.year, d.month, d.day)) return {};
  return kDayNames[static_cast<std::size_t>(day_of_week(d))];
}

std::string_view month_name(const Date& d) {
  if (d.month < 1 || d.month > 12) return {};
  return kMonthNames[static_cast<std::size_t>(d.month - 1)];
}

std::string date_text(const Date& d, bool century) {
  // The empty date shows as blanks, 10 wide with century and 8 without.
  if (d.empty()) return std::string(century ? 10 : 8, ' ');
  std::array<char, 16> buf{};
  if (century) {
    // The modulo keeps each field to its digit count, so the text fits the buffer.
    std::snprintf(buf.data(), buf.size(), "%02d/%02d/%04d", d.month % 100, d.day % 100,
                  d.year % 10000);
  } else {
    std::snprintf(buf.data(), buf.size(), "%02d/%02d/%02d", d.month % 100, d.day % 100,
                  d.year % 100);
  }
  return std::string(buf.data());
}

bool parse_date_text(std::string_view text, bool century, Date& out) {
  const std::size_t s1 = text.find('/');
  // npos when either slash is missing.
  const std::size_t s2 = s1 == std::string_view::npos ? s1 : text.find('/', s1 + 1);
  if (s2 == std::string_view::npos) {
    // No separators at all: only a blank text is a date (the empty one).
    if (read_number(text) != -1) return false;
    out = Date{};
    return true;
  }
  const int month = read_number(text.substr(0, s1));
  const int day = read_number(text.substr(s1 + 1, s2 - s1 - 1));
  const std::string_view year_text = text.substr(s2 + 1);
  // A third slash makes the year fail.
  int year = year_text.find('/') == std::string_view::npos ? read_number(year_text) : -2;
  // Blank fields only, such as "  /  /  ", give the empty date.
  if (month == -1 && day == -1 && year == -1) {
    out = Date{};
    return true;
  }
  // A blank field next to filled ones fails, as in "12/  /94".
  if (month < 0 || day < 0 || year < 0) return false;
  if (!century) {
    if (year > 99) return false;
    // "12/10/94" reads as 1994.
    year += 1900;
  }
  if (!is_valid_date(year, month, day)) return false;
  out = Date{year, month, day};
  return true;
}

Date date_from_dbf(std::string_view eight) {
  // Anything but exactly eight digits gives the empty date, eight blanks included.
  if (eight.size() != 8) return Date{};
  for (char c : eight) {
    if (!is_digit(c)) return Date{};
  }
  auto num = [&](std::size_t pos, std::size_t len) {
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) v = v * 10 + (eight[i] - '0');
    return v;
  };
  // "19941210" gives {1994, 12, 10} before validation.
  const Date d{num(0, 4), num(4, 2), num(6, 2)};
  return is_valid_date(d.year, d.month, d.day) ? d : Date{};
}

std::string date_to_dbf(const Date& d) {
  if (d.empty()) return std::string(8, ' ');
  std::array<char, 16> buf{};
  std::snprintf(buf.data(), buf.size(), "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
  return std::string(buf.data());
}

}  // namespace kd
