#pragma once

#include "platform/terminal/backend.h"

// A display that shows nothing: it keeps the screen last presented and counts the
// presents, so tests can see what a person would have seen at each wait.
namespace kd::testing {

class HeadlessDisplay final : public Display {
 public:
  void present(const ScreenBuffer& screen) override {
    last_ = screen;
    ++presents_;
  }
  int presents() const { return presents_; }
  const ScreenBuffer& last() const { return last_; }

 private:
  ScreenBuffer last_;
  int presents_ = 0;
};

}  // namespace kd::testing
