/*
 * Reads the wall clock as a local calendar date and time with milliseconds, and gives a steady
 * clock for timing that wall-clock changes do not disturb.
 */
#include <ctime>

#include "platform/terminal/backend.h"

namespace kd {

LocalTime SystemTime::now() {
  const auto wall = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(wall);
  std::tm tm{};
  localtime_r(&secs, &tm);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch() %
                                                                        std::chrono::seconds(1))
                      .count();
  LocalTime t;
  // tm counts years from 1900 and months from 0.
  t.date = Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  // The remainder is negative for times before the epoch; adding 1000 keeps it in 0 to 999.
  t.millisecond = static_cast<int>(ms < 0 ? ms + 1000 : ms);
  return t;
}

std::chrono::steady_clock::time_point SystemTime::steady_now() {
  return std::chrono::steady_clock::now();
}

}  // namespace kd
