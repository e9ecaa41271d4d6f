#pragma once

#include <chrono>

#include "platform/terminal/backend.h"

// Time for tests: a local date and time that the test sets, moving on with a steady
// clock that only the test (or the key script's waits) advances.
namespace kd::testing {

class FakeTime final : public TimeSource {
 public:
  // Starts at Monday 5 June 1995, 10:00:00.000.
  FakeTime();

  // From now on the local time reads `t` plus the steady time advanced since.
  void set_local(const LocalTime& t);
  void set_local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                 int millisecond = 0);
  void advance(std::chrono::nanoseconds by);
  // Steady time advanced since construction.
  std::chrono::nanoseconds elapsed() const { return steady_ - kStart; }

  LocalTime now() override;
  std::chrono::steady_clock::time_point steady_now() override { return steady_; }

 private:
  static constexpr std::chrono::steady_clock::time_point kStart{std::chrono::hours(1)};
  std::chrono::steady_clock::time_point steady_ = kStart;
  LocalTime base_;
  std::chrono::steady_clock::time_point base_at_ = kStart;
};

}  // namespace kd::testing
