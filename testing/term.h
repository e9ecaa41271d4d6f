#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/terminal/terminal.h"
#include "testing/fake_time.h"
#include "testing/headless_display.h"
#include "testing/screen_picture.h"
#include "testing/scripted_keys.h"

// The headless terminal of a test: fake time, a scripted keyboard, a display that keeps
// the last screen, and the real Terminal on them. Script first, then run the code:
//
//   kd::testing::Term t;
//   t.type("Smith").keys({kd::key::kEnter});
//   t->say_get(10, 13, "LOOK UP LAST NAME ->", std::make_unique<kd::TextVar>(medit), "XXX");
//   t->read();
//   EXPECT_TRUE(t.shows(10, 13, 10, 40, {"LOOK UP LAST NAME -> Smith  "}));
//
// Pictures read the Terminal's own screen buffer, as it is at the moment of the call.
namespace kd::testing {

class Term {
 public:
  Term();
  Term(const Term&) = delete;
  Term& operator=(const Term&) = delete;

  Terminal& terminal() { return term_; }
  Terminal* operator->() { return &term_; }
  const ScreenBuffer& screen() const { return term_.screen(); }
  FakeTime& time() { return time_; }
  ScriptedKeys& script() { return keys_; }
  HeadlessDisplay& display() { return display_; }

  // --- the script
  Term& type(std::string_view utf8) {
    keys_.text(utf8);
    return *this;
  }
  Term& keys(std::initializer_list<int> codes) {
    keys_.keys(codes);
    return *this;
  }
  Term& pause(std::chrono::milliseconds ms) {
    keys_.pause(ms);
    return *this;
  }
  Term& check(std::function<void()> fn) {
    keys_.check(std::move(fn));
    return *this;
  }

  // --- running
  // Success when `fn` returns; failure (with the screen) when it throws, for example
  // because the script ran out while it waited for a key.
  ::testing::AssertionResult completes(const std::function<void()>& fn);
  // Success when `fn` is still waiting for a key when the script has run out: for code
  // that never returns by itself, such as a menu with a running clock.
  ::testing::AssertionResult still_waiting_after(const std::function<void()>& fn);

  // --- pictures
  Picture text(int r0, int c0, int r1, int c1) const;
  std::string row(int r, int c0, int c1) const;
  Picture attrs(int r0, int c0, int r1, int c1, const Legend& legend) const;
  std::string dump() const;
  int cursor_row() const { return screen().cursor_row(); }
  int cursor_col() const { return screen().cursor_col(); }
  // The region's text equals `expected`; on failure both side by side and the screen.
  ::testing::AssertionResult shows(int r0, int c0, int r1, int c1, const Picture& expected) const;
  // The region's attribute picture equals `expected`; on failure both side by side and
  // the region's attribute bytes.
  ::testing::AssertionResult coloured(int r0, int c0, int r1, int c1, const Legend& legend,
                                      const Picture& expected) const;

 private:
  FakeTime time_;
  HeadlessDisplay display_;
  ScriptedKeys keys_;
  Terminal term_;
};

}  // namespace kd::testing
