// The on-screen clock: CLOCK's results and the state it takes, the PC arithmetic of the
// time text, and the ten cells it paints from the terminal's timer tick.
#include "screen/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/screen/kit_session.h"

namespace kd {
namespace {

using kit_test::KitSession;
using std::chrono_literals::operator""ms;

constexpr std::uint8_t kClockAttr = 94;  // 0x5E, yellow on magenta

TEST(Clock, CallResultsByArgumentCountAndRange) {
  using Args = std::vector<std::optional<long>>;
  struct Case {
    const char* name;
    bool running_before;
    Args args;
    int result;
    bool running_after;
  };
  const std::optional<long> none;
  const std::vector<Case> cases = {
      {"no arguments, stopped", false, {}, 0, false},
      {"no arguments, running", true, {}, 1, true},
      {"switch on", false, {1, 21, 33, 94}, 1, true},
      {"switch off", true, {0, 21, 33, 94}, 0, false},
      {"one argument", false, {1}, -1, false},
      {"two arguments", true, {0, 21}, -1, true},
      {"three arguments", false, {1, 21, 33}, -1, false},
      {"five arguments", true, {0, 21, 33, 94, 0}, -1, true},
      {"row 25", false, {1, 25, 33, 94}, -1, false},
      {"row 25 does not stop a running clock", true, {0, 25, 33, 94}, -1, true},
      {"column 80", true, {0, 21, 80, 94}, -1, true},
      {"the last cell of the screen", false, {1, 24, 79, 94}, 1, true},
      {"row 256 reads as row 0", false, {1, 256, 0, 94}, 1, true},
      {"column 336 reads as column 80", false, {1, 0, 336, 94}, -1, false},
      {"row -1 reads as row 255", false, {1, -1, 0, 94}, -1, false},
      {"on = 256 reads as off", true, {256, 21, 33, 94}, 0, false},
      {"on = 257 reads as on", false, {257, 21, 33, 94}, 1, true},
      {"a row that is not a number reads as 0", false, {1, none, 33, 94}, 1, true},
      {"an on that is not a number reads as off", true, {none, 21, 33, 94}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitSession k;
    if (c.running_before) {
      ASSERT_EQ(CLOCK(k.s, 1, 21, 33, 94), 1);
    }
    EXPECT_EQ(CLOCK(k.s, c.args), c.result);
    EXPECT_EQ(CLOCK(k.s), c.running_after ? 1 : 0);
  }
}

TEST(Clock, PositionAndAttributeTakenOnlyByAValidCall) {
  KitSession k;
  ASSERT_EQ(CLOCK(k.s, 1, 21, 33, 94), 1);
  EXPECT_EQ(CLOCK(k.s, 1, 5, 80, 0x1F), -1) << "a valid row with a bad column";
  EXPECT_EQ(CLOCK(k.s, 1, 25, 10, 0x1F), -1);
  const std::vector<std::optional<long>> two = {0, 5};
  EXPECT_EQ(CLOCK(k.s, two), -1);
  EXPECT_EQ(k.s.clock.row, 21);
  EXPECT_EQ(k.s.clock.col, 33);
  EXPECT_EQ(k.s.clock.attr, kClockAttr);

  // The clock goes on painting at its old place.
  k.t.time().set_local(1994, 12, 10, 0, 0, 30);
  k.t.pause(500ms).keys({'q'});
  ASSERT_TRUE(k.t.completes([&] { k.t->inkey(true); }));
  EXPECT_EQ(k.t.row(21, 33, 42), " 00:00:30 ");
  EXPECT_EQ(k.t.screen().at(21, 33).attr, kClockAttr);
  EXPECT_EQ(k.t.row(5, 0, 79), std::string(80, ' '));

  // A valid call that switches off still takes position and attribute; the low 8 bits
  // of each argument count.
  EXPECT_EQ(CLOCK(k.s, 0, 3 + 256, 70, 0x14F), 0);
  EXPECT_EQ(k.s.clock.row, 3);
  EXPECT_EQ(k.s.clock.col, 70);
  EXPECT_EQ(k.s.clock.attr, 0x4F);
}

TEST(Clock, TextByThePcArithmetic) {
  // Ticks since midnight, halved; hours of 32771 half-ticks, minutes of 546, seconds of 9.
  struct Case {
    std::uint32_t ticks;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, " 00:00:00 "},
      {17, " 00:00:00 "},
      {18, " 00:00:01 "},
      {2 * (12 * 32771 + 34 * 546 + 56 * 9), " 12:34:56 "},
      {2 * (12 * 32771 + 34 * 546 + 56 * 9) + 1, " 12:34:56 "},  // the low bit is dropped
      {2 * (10 * 32771 + 59 * 546 + 539), " 10:59:59 "},
      // The last eleven half-ticks of an hour make minute 60: the next hour, minute 00.
      {2 * (10 * 32771 + 32760), " 11:00:00 "},
      {2 * (10 * 32771 + 32768), " 11:00:00 "},
      {2 * (10 * 32771 + 32769), " 11:00:01 "},
      {2 * (10 * 32771 + 32770), " 11:00:01 "},
      // Half-ticks 540 to 545 of a minute make second 60: second 00 of the next minute.
      {2 * (5 * 546 + 539), " 00:05:59 "},
      {2 * (5 * 546 + 540), " 00:06:00 "},
      {2 * (5 * 546 + 545), " 00:06:00 "},
      {2 * (9 * 32771 + 59 * 546 + 540), " 10:00:00 "},
      // Before midnight the hours never read 24.
      {2 * (23 * 32771 + 59 * 546 + 539), " 23:59:59 "},
      {2 * (23 * 32771 + 59 * 546 + 540), " 00:00:00 "},
      {2 * (23 * 32771 + 32760), " 00:00:00 "},
      {0x1800AF, " 00:00:01 "},  // the day counter's last value
  };
  for (const Case& c : cases) {
    char out[10];
    clock_text(c.ticks, out);
    EXPECT_EQ(std::string(out, 10), c.text) << "ticks " << c.ticks;
  }
}

TEST(Clock, TicksSinceMidnightAsThePcCounts) {
  // 1193182 / 65536 ticks a second, whole ticks; the counter wraps at 0x1800B0.
  struct Case {
    int hour, minute, second, millisecond;
    std::uint32_t ticks;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0},
      {0, 0, 0, 54, 0},
      {0, 0, 0, 55, 1},
      {0, 0, 1, 0, 18},
      {1, 0, 0, 0, 65543},
      {12, 0, 0, 0, 786521},
      {23, 59, 58, 500, 1573015},
      {23, 59, 59, 999, 0x1800AF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ticks_since_midnight(c.hour, c.minute, c.second, c.millisecond), c.ticks)
        << c.hour << ":" << c.minute << ":" << c.second << "." << c.millisecond;
  }
}

// Keys for the loops below: 'z' ends a stretch of waiting, 'q' ends the loop.
void wait_until_q(KitSession& k) {
  ASSERT_TRUE(k.t.completes([&] {
    while (k.t->inkey(true) != 'q') {
    }
  }));
  EXPECT_EQ(k.t.script().pending(), 0u);
}

const std::string kSentinel(10, 'x');

void mark(KitSession& k) { k.t.terminal().screen().put_text(21, 33, kSentinel, 0x07); }

TEST(Clock, PaintsEveryNinthTickWithoutMovingTheCursor) {
  // Tick n falls n * 65536 / 1193182 s after switching on: the 9th at 494.3 ms, the 18th
  // at 988.7 ms.
  KitSession k;
  k.t.time().set_local(1994, 12, 10, 0, 0, 30);
  mark(k);
  k.t.terminal().screen().set_cursor(5, 7);
  k.t->set_cursor(false);
  const auto unchanged = [&] {
    EXPECT_EQ(k.t.row(21, 33, 42), kSentinel);
    EXPECT_EQ(k.t.screen().at(21, 33).attr, 0x07);
  };
  const auto painted = [&](const char* text) {
    EXPECT_EQ(k.t.row(21, 33, 42), text);
    for (int c = 33; c <= 42; ++c) EXPECT_EQ(k.t.screen().at(21, c).attr, kClockAttr);
    EXPECT_EQ(k.t.cursor_row(), 5);
    EXPECT_EQ(k.t.cursor_col(), 7);
    EXPECT_FALSE(k.t.screen().cursor_visible());
    EXPECT_EQ(k.t.row(21, 32, 32), " ") << "nothing left of the ten cells";
    EXPECT_EQ(k.t.row(21, 43, 43), " ") << "nothing right of the ten cells";
  };
  ASSERT_EQ(CLOCK(k.s, 1, 21, 33, 94), 1);
  k.t.pause(494ms).keys({'z'}).check(unchanged);
  // 00:00:30.495 is 555 ticks: 277 half-ticks, 30 seconds of 9.
  k.t.pause(1ms).keys({'z'}).check([&] {
    painted(" 00:00:30 ");
    mark(k);
  });
  k.t.pause(493ms).keys({'z'}).check(unchanged);
  // 00:00:30.989 is 564 ticks: 282 half-ticks, 31 seconds.
  k.t.pause(1ms).keys({'z'}).check([&] { painted(" 00:00:31 "); });
  k.t.keys({'q'});
  wait_until_q(k);

  // Switched off, the last text stays and nothing paints any more.
  ASSERT_EQ(CLOCK(k.s, 0, 21, 33, 94), 0);
  EXPECT_EQ(k.t.row(21, 33, 42), " 00:00:31 ");
  mark(k);
  const int untimed = k.t.script().untimed_waits();
  k.t.pause(2000ms).keys({'q'});
  wait_until_q(k);
  unchanged();
  EXPECT_GT(k.t.script().untimed_waits(), untimed) << "without the clock a wait is untimed";
}

TEST(Clock, TickCountCarriesOverASwitchOn) {
  KitSession k;
  ASSERT_EQ(CLOCK(k.s, 1, 21, 33, 94), 1);
  k.t.pause(275ms).keys({'q'});  // five ticks
  wait_until_q(k);
  EXPECT_EQ(k.s.clock.ticks, 5);
  ASSERT_EQ(CLOCK(k.s, 0, 21, 33, 94), 0);
  ASSERT_EQ(CLOCK(k.s, 1, 21, 33, 94), 1);
  mark(k);
  // Four more ticks make the ninth: the 4th after switching on falls at 219.7 ms.
  k.t.pause(219ms).keys({'z'}).check([&] { EXPECT_EQ(k.t.row(21, 33, 42), kSentinel); });
  k.t.pause(1ms).keys({'q'});
  wait_until_q(k);
  EXPECT_NE(k.t.row(21, 33, 42), kSentinel);
  EXPECT_EQ(k.s.clock.ticks, 0);
}

TEST(Clock, TenConsecutiveCellsRunOnIntoTheNextRow) {
  KitSession k;
  k.t.time().set_local(1994, 12, 10, 0, 0, 30);
  ASSERT_EQ(CLOCK(k.s, 1, 3, 75, 0x1F), 1);
  k.t.pause(500ms).keys({'q'});
  wait_until_q(k);
  EXPECT_EQ(k.t.row(3, 75, 79), " 00:0");
  EXPECT_EQ(k.t.row(4, 0, 4), "0:30 ");
  EXPECT_EQ(k.t.screen().at(4, 4).attr, 0x1F);
  EXPECT_EQ(k.t.screen().at(4, 5).attr, 0x07);

  // From the screen's last cell only one cell is on the screen.
  ASSERT_EQ(CLOCK(k.s, 0, 24, 79, 0x4F), 0);
  k.t.terminal().screen().put(24, 79, 'x', 0x07);
  ScreenBuffer before = k.t.screen();
  before.put(24, 79, ' ', 0x4F);
  ASSERT_EQ(CLOCK(k.s, 1, 24, 79, 0x4F), 1);
  k.t.pause(500ms).keys({'q'});
  wait_until_q(k);
  EXPECT_TRUE(k.t.screen() == before) << k.t.dump();
}

}  // namespace
}  // namespace kd
