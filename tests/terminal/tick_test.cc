#include <gtest/gtest.h>

#include <chrono>

#include "platform/terminal/terminal.h"
#include "testing/term.h"

// The timer tick: 18.2065 a second on a steady schedule, only while the layer waits.
namespace kd {
namespace {

using std::chrono::milliseconds;
using testing::Term;

TEST(TickHook, CalledAtTheTickRateWhileWaitingForAKey) {
  struct Case {
    int ms;
    int ticks;  // whole ticks of 65536 / 1193182 s in that time
  };
  for (const Case& c : {Case{54, 0}, Case{55, 1}, Case{494, 8}, Case{495, 9}, Case{1000, 18},
                        Case{10000, 182}, Case{60000, 1092}}) {
    Term t;
    int calls = 0;
    t->set_tick_hook([&] { ++calls; });
    t.pause(milliseconds(c.ms)).keys({'k'});
    EXPECT_EQ(t->inkey(true), 'k');
    EXPECT_EQ(calls, c.ticks) << c.ms << " ms";
    // The waits were cut at the ticks, never longer than one tick and never untimed.
    EXPECT_EQ(t.script().untimed_waits(), 0);
    EXPECT_GE(t.script().waits(), c.ticks + 1);
  }
}

TEST(TickHook, TheScheduleIsSteadyAcrossWaitsAndRunsDuringARead) {
  Term t;
  int calls = 0;
  t->set_tick_hook([&] { ++calls; });
  // Half a second in each of two waits: 9 ticks by 500 ms, 18 by 1000 ms (no drift from
  // restarting the wait).
  t.pause(milliseconds(500)).keys({'a'}).pause(milliseconds(500)).keys({'b'});
  t->inkey(true);
  EXPECT_EQ(calls, 9);
  t->inkey(true);
  EXPECT_EQ(calls, 18);
  std::string v = "    ";
  t->get(1, 1, std::make_unique<TextVar>(v));
  t.pause(milliseconds(1000)).keys({key::kEnter});
  t->read();
  EXPECT_EQ(calls, 36);
}

TEST(TickHook, TheScheduleStartsWhenTheHookIsSet) {
  Term t;
  t.time().advance(milliseconds(30));
  int calls = 0;
  t->set_tick_hook([&] { ++calls; });
  t.pause(milliseconds(50)).keys({'a'}).pause(milliseconds(5)).keys({'b'});
  t->inkey(true);
  EXPECT_EQ(calls, 0);  // 50 ms after setting: no tick yet
  t->inkey(true);
  EXPECT_EQ(calls, 1);
}

TEST(TickHook, TheScreenIsPresentedAfterTheHookRan) {
  Term t;
  int calls = 0;
  t->set_tick_hook([&] {
    ++calls;
    t.terminal().screen().put(0, 0, static_cast<std::uint8_t>('0' + calls % 10), 0x5E);
  });
  t.pause(milliseconds(170));  // three ticks: 54.9, 109.9, 164.8 ms
  t.check([&] {
    EXPECT_EQ(t.display().last().at(0, 0), (Cell{'3', 0x5E}));
    EXPECT_EQ(calls, 3);
  });
  t.keys({'x'});
  t->inkey(true);
  // One present before the first wait, then one after each tick.
  EXPECT_EQ(t.display().presents(), 4);
}

TEST(TickHook, WithoutAHookOneUntimedWait) {
  Term t;
  t.pause(milliseconds(60000)).keys({'z'});
  EXPECT_EQ(t->inkey(true), 'z');
  EXPECT_EQ(t.script().waits(), 1);
  EXPECT_EQ(t.script().untimed_waits(), 1);
  EXPECT_EQ(t.display().presents(), 1);
}

TEST(TickHook, RemovingTheHookGoesBackToUntimedWaits) {
  Term t;
  int calls = 0;
  t->set_tick_hook([&] {
    ++calls;
    t->set_tick_hook({});  // a hook may remove itself
  });
  t.pause(milliseconds(5000)).keys({'q'});
  EXPECT_EQ(t->inkey(true), 'q');
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t.script().untimed_waits(), 1);
}

TEST(TickHook, APollRunsTheTicksThatCameDueButMakesUpAtMostASecond) {
  Term t;
  int calls = 0;
  t->set_tick_hook([&] { ++calls; });
  t.time().advance(milliseconds(200));  // time spent drawing, not waiting
  EXPECT_EQ(t->inkey(false), 0);
  EXPECT_EQ(calls, 3);
  t.time().advance(milliseconds(10000));  // a long rebuild: 182 ticks missed
  EXPECT_EQ(t->inkey(false), 0);
  EXPECT_EQ(calls, 3 + 18);
  // The schedule keeps its phase: the next tick is the 186th, at 10.216 s.
  t.pause(milliseconds(1)).keys({'a'});
  t->inkey(true);
  EXPECT_EQ(calls, 3 + 18);
  t.pause(milliseconds(1000)).keys({'b'});
  t->inkey(true);
  EXPECT_EQ(calls, 3 + 18 + 18);
}

TEST(TickHook, APollingLoopSeesTheTicksOfAScriptedPause) {
  Term t;
  int calls = 0;
  t->set_tick_hook([&] { ++calls; });
  t.pause(milliseconds(1000)).keys({key::kEnter});
  int polls = 0;
  while (t->inkey(false) == 0) ++polls;
  EXPECT_EQ(polls, 1000);  // one millisecond each
  EXPECT_EQ(calls, 18);
}

}  // namespace
}  // namespace kd
