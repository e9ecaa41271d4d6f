#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "platform/terminal/backend.h"
#include "testing/fake_time.h"
#include "testing/headless_display.h"

// Keys for tests: a script of key codes, pauses ("time passes N ms before the next key")
// and checks (run at the moment the code next asks for a key). Waits consume the script:
//   - a key at the head is the key that comes;
//   - a pause advances the FakeTime: a wait with a timeout takes up to its timeout of it
//     and then reports no key; an untimed wait lets all of it pass; a poll (timeout 0)
//     lets 1 ms of it pass, so that a polling loop sees time move;
//   - when the script has run out and the code waits for a key, ScriptExhausted is
//     thrown at once with the screen last presented: the test fails instead of hanging.
//     A poll of an empty script reports no key, but a long run of such polls (a loop
//     that could never end) throws as well.
namespace kd::testing {

class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptedKeys final : public KeySource {
 public:
  // `display`, when given, supplies the screen picture of the failure message.
  explicit ScriptedKeys(FakeTime& time, const HeadlessDisplay* display = nullptr)
      : time_(time), display_(display) {}

  void key(int code) { steps_.emplace_back(code); }
  void keys(std::initializer_list<int> codes);
  // Each character of the UTF-8 text as its code page 437 byte; throws
  // std::invalid_argument for a character the code page does not have.
  void text(std::string_view utf8);
  void pause(std::chrono::milliseconds ms) { steps_.emplace_back(Pause{ms}); }
  void check(std::function<void()> fn) { steps_.emplace_back(std::move(fn)); }

  // Steps not yet consumed.
  std::size_t pending() const { return steps_.size(); }
  // How many waits the code made, and of what kind.
  int waits() const { return waits_; }
  int untimed_waits() const { return untimed_waits_; }
  int polls() const { return polls_; }

  int wait_key(std::chrono::milliseconds timeout) override;

 private:
  struct Pause {
    std::chrono::milliseconds left;
  };
  using Step = std::variant<int, Pause, std::function<void()>>;
  [[noreturn]] void exhausted(std::string_view how) const;

  FakeTime& time_;
  const HeadlessDisplay* display_;
  std::deque<Step> steps_;
  int waits_ = 0;
  int untimed_waits_ = 0;
  int polls_ = 0;
  int idle_polls_ = 0;
};

}  // namespace kd::testing
