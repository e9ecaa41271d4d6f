#pragma once

#include <chrono>
#include <cstdint>

#include "platform/terminal/date.h"
#include "platform/terminal/screen_buffer.h"

// The three things the terminal layer needs from the outside world: somewhere to show
// the screen, somewhere keys come from, and the time. The curses back end serves people;
// the headless back ends of testing/ serve tests.
namespace kd {

class Display {
 public:
  virtual ~Display() = default;
  // Makes the real screen show `screen` (cells and cursor). Sends only what changed.
  virtual void present(const ScreenBuffer& screen) = 0;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key code, waiting at most `timeout` (a negative timeout waits for ever);
  // key::kNone when none came in time. Never spins: an idle wait costs no processor time.
  // Throws TerminalGone when input has ended for good.
  virtual int wait_key(std::chrono::milliseconds timeout) = 0;
};

struct LocalTime {
  Date date;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // The local date and time of day.
  virtual LocalTime now() = 0;
  // A steady clock for timers; never goes back.
  virtual std::chrono::steady_clock::time_point steady_now() = 0;
};

// The real local time.
class SystemTime final : public TimeSource {
 public:
  LocalTime now() override;
  std::chrono::steady_clock::time_point steady_now() override;
};

// Thrown out of a wait when the terminal has gone away (end of input, hang-up) or a
// termination signal asked the program to end: the program then ends in order.
struct TerminalGone {
  const char* why = "";
};

}  // namespace kd
