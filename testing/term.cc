/*
 * Builds a headless Terminal on fake time, a scripted keyboard and a display that keeps the last
 * screen. It wraps runs of code and screen pictures as gtest assertion results whose failure
 * messages carry the screen.
 */
#include "testing/term.h"

#include <exception>

namespace kd::testing {

// Members are built in declaration order (time, display, keys, terminal), so keys_ and term_
// receive parts that are already constructed.
Term::Term() : keys_(time_, &display_), term_(display_, keys_, time_) {}

::testing::AssertionResult Term::completes(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << e.what();
  } catch (const TerminalGone& g) {
    return ::testing::AssertionFailure() << "terminal gone: " << g.why << "\n" << dump();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Term::still_waiting_after(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ScriptExhausted&) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the code returned instead of waiting for a key\n"
                                       << dump();
}

Picture Term::text(int r0, int c0, int r1, int c1) const {
  return testing::text(screen(), r0, c0, r1, c1);
}

std::string Term::row(int r, int c0, int c1) const { return text_row(screen(), r, c0, c1); }

Picture Term::attrs(int r0, int c0, int r1, int c1, const Legend& legend) const {
  return testing::attrs(screen(), r0, c0, r1, c1, legend);
}

std::string Term::dump() const { return testing::dump(screen()); }

::testing::AssertionResult Term::shows(int r0, int c0, int r1, int c1,
                                       const Picture& expected) const {
  ::testing::AssertionResult r = same_picture(text(r0, c0, r1, c1), expected);
  if (!r) r << "the whole screen:\n" << dump();
  return r;
}

::testing::AssertionResult Term::coloured(int r0, int c0, int r1, int c1, const Legend& legend,
                                          const Picture& expected) const {
  ::testing::AssertionResult r = same_picture(attrs(r0, c0, r1, c1, legend), expected);
  if (!r) {
    r << "legend:";
    for (const auto& [attr, letter] : legend) {
      r << " " << letter << "=" << std::hex << static_cast<int>(attr) << std::dec;
    }
    // The legend and the raw bytes are appended because the letter picture shows every unnamed
    // byte as '?'.
    r << "\nattribute bytes of the region:\n" << attr_hex(screen(), r0, c0, r1, c1);
  }
  return r;
}

}  // namespace kd::testing
