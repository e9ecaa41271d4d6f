/*
 * Keeps a local date and time pinned to a point on a steady clock that only the test moves.
 * set_local records the base time and the steady instant it was set at, advance moves only the
 * steady clock forward, and now adds the steady time elapsed since then to the base's time of day,
 * carrying whole days into the date.
 */
#include "testing/fake_time.h"

#include <stdexcept>

namespace kd::testing {

FakeTime::FakeTime() { set_local(1995, 6, 5, 10); }

void FakeTime::set_local(const LocalTime& t) {
  // Only the date is checked; an hour or minute past its range is folded into the date by now().
  if (!is_valid_date(t.date.year, t.date.month, t.date.day)) {
    throw std::invalid_argument("FakeTime: not a valid date");
  }
  base_ = t;
  // Steady time advanced before this call does not count toward the new local time.
  base_at_ = steady_;
}

void FakeTime::set_local(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  LocalTime t;
  t.date = Date{year, month, day};
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = millisecond;
  set_local(t);
}

void FakeTime::advance(std::chrono::nanoseconds by) {
  if (by.count() < 0) throw std::invalid_argument("FakeTime: steady time never goes back");
  steady_ += by;
}

LocalTime FakeTime::now() {
  using std::chrono::milliseconds;
  constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
  // Example: at 10:00 with 15 h advanced, ms is 36,000,000 + 54,000,000 = 90,000,000, which is 1
  // day and 3,600,000 ms, so now() reads 01:00 on the next day.
  const std::int64_t ms = ((base_.hour * 60LL + base_.minute) * 60 + base_.second) * 1000 +
                          base_.millisecond +
                          std::chrono::duration_cast<milliseconds>(steady_ - base_at_).count();
  const std::int64_t days = ms / kDayMs;
  std::int64_t in_day = ms % kDayMs;
  LocalTime t;
  t.date = date_from_day_number(day_number(base_.date) + days);
  t.millisecond = static_cast<int>(in_day % 1000);
  in_day /= 1000;
  t.second = static_cast<int>(in_day % 60);
  in_day /= 60;
  t.minute = static_cast<int>(in_day % 60);
  t.hour = static_cast<int>(in_day / 60);
  return t;
}

}  // namespace kd::testing
