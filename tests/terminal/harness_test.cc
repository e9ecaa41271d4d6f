/*
 * Exercises the test harness. Term wraps a terminal, reached through ->, and feeds it a script of
 * keys, pauses and checks over fake time. A key the script does not hold raises ScriptExhausted,
 * and the message carries the screen. completes and still_waiting_after turn that exception into a
 * test result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/terminal/terminal.h"
#include "testing/temp_dir.h"
#include "testing/term.h"

// The headless harness itself: a test that runs out of keys must fail at once with the
// screen, never hang; pictures and their failure messages; fake time; temporary folders.
namespace kd {
namespace {

using std::chrono::milliseconds;
using testing::ScriptExhausted;
using testing::Term;

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// The first inkey takes the one scripted key, and the second must throw. In the message each
// screen row follows its number and a bar.
TEST(ScriptedKeys, RunningOutWhileWaitingThrowsWithTheScreen) {
  Term t;
  t->say(3, 4, "Hit Any Key");
  t.keys({'a'});
  t->inkey(true);
  try {
    t->inkey(true);
    FAIL() << "no exception";
  } catch (const ScriptExhausted& e) {
    const std::string what = e.what();
    EXPECT_TRUE(contains(what, "ran out")) << what;
    EXPECT_TRUE(contains(what, " 3|    Hit Any Key ")) << what;
  }
}

// Neither a pending GET nor a tick hook keeps the wait alive. The scripted pause is still spent,
// so the fake clock reads 300 ms at the throw.
TEST(ScriptedKeys, RunningOutInsideAReadOrWithATickHookThrowsToo) {
  Term t;
  std::string v = "abc";
  t->get(1, 1, std::make_unique<TextVar>(v));
  t.type("x");
  EXPECT_THROW(t->read(), ScriptExhausted);
  t->set_tick_hook([] {});
  t.pause(milliseconds(300));
  EXPECT_THROW(t->inkey(true), ScriptExhausted);
  EXPECT_EQ(t.time().elapsed(), milliseconds(300));
}

TEST(ScriptedKeys, APollingLoopOnAnEmptyScriptEndsInAFailure) {
  Term t;
  EXPECT_THROW(
      {
        while (t->inkey(false) == 0) {
        }
      },
      ScriptExhausted);
}

// Timed waits use up a pause only as far as their timeout. The key behind the pause arrives only
// once the whole pause has passed.
TEST(ScriptedKeys, PausesAreConsumedByTheWaits) {
  testing::FakeTime time;
  testing::ScriptedKeys keys(time);
  keys.pause(milliseconds(100));
  keys.key('a');
  EXPECT_EQ(keys.wait_key(milliseconds(30)), key::kNone);  // timed out within the pause
  EXPECT_EQ(time.elapsed(), milliseconds(30));
  EXPECT_EQ(keys.wait_key(milliseconds(0)), key::kNone);  // a poll: 1 ms passes
  EXPECT_EQ(time.elapsed(), milliseconds(31));
  EXPECT_EQ(keys.wait_key(milliseconds(100)), 'a');  // the pause ends, the key comes
  EXPECT_EQ(time.elapsed(), milliseconds(100));
  keys.pause(milliseconds(5000));
  keys.key('b');
  EXPECT_EQ(keys.wait_key(milliseconds(-1)), 'b');  // an untimed wait lets it all pass
  EXPECT_EQ(time.elapsed(), milliseconds(5100));
  EXPECT_EQ(keys.pending(), 0u);
}

// A check runs when the code asks for the key after it. The first check therefore sees the screen
// before any key is taken, and the second sees it after the first key.
TEST(ScriptedKeys, ChecksRunWhenTheCodeAsksForTheNextKey) {
  Term t;
  std::string seen;
  t.check([&] { seen = t.row(0, 0, 4); }).keys({'1'}).check([&] { seen += "|" + t.row(0, 0, 4); });
  t.keys({'2'});
  t->say(0, 0, "first");
  t->inkey(true);
  t->say(0, 0, "later");
  t->inkey(true);
  EXPECT_EQ(seen, "first|later");
}

// Ü and ½ become their code page 437 bytes 0x9A and 0xAB. A character with no such byte makes type
// throw at once.
TEST(ScriptedKeys, TypedTextIsCodePage437) {
  Term t;
  t.type("Ab Ü½");
  for (int want : {int{'A'}, int{'b'}, int{' '}, 0x9A, 0xAB}) EXPECT_EQ(t->inkey(false), want);
  EXPECT_THROW(t.type("€"), std::invalid_argument);
}

// completes is false with the reason when keys run out. still_waiting_after is true only for code
// that was still asking for keys.
TEST(Term, CompletesAndStillWaitingAfter) {
  Term t;
  t.keys({'a'});
  EXPECT_TRUE(t.completes([&] { t->inkey(true); }));
  const ::testing::AssertionResult r = t.completes([&] { t->inkey(true); });
  EXPECT_FALSE(r);
  EXPECT_TRUE(contains(r.message(), "ran out"));
  EXPECT_TRUE(t.still_waiting_after([&] {
    for (;;) t->inkey(true);
  }));
  EXPECT_FALSE(t.still_waiting_after([] {}));
}

TEST(Pictures, FramesReadAsBoxDrawingCharacters) {
  Term t;
  t->box(1, 1, 3, 4, BoxStyle::kSingle);
  EXPECT_EQ(t.text(1, 1, 3, 4), (testing::Picture{"┌──┐", "│  │", "└──┘"}));
}

// 'c' is written in 0x70, which is not in the legend, so it shows as '?'. The untouched fourth
// cell keeps the blank screen's 0x07.
TEST(Pictures, AttributesByLegendUnknownAsQuestionMark) {
  Term t;
  t->set_colour("W+/B");
  t->say(0, 0, "ab");
  t->set_colour("N/W");
  t->say(0, 2, "c");
  EXPECT_EQ(t.attrs(0, 0, 0, 3, {{0x1F, 'w'}, {0x07, '.'}}), (testing::Picture{"ww?."}));
}

// The message pads each expected row, places the actual row beside it and marks a row that differs
// with '*'. The attribute check lists the cells in hex.
TEST(Pictures, AFailureShowsExpectedAndActualSideBySide) {
  Term t;
  t->say(0, 0, "abc");
  t->say(1, 0, "def");
  const ::testing::AssertionResult r = t.shows(0, 0, 1, 2, {"abc", "dXf"});
  ASSERT_FALSE(r);
  const std::string m = r.message();
  EXPECT_TRUE(contains(m, "   [abc     ] [abc]")) << m;
  EXPECT_TRUE(contains(m, " * [dXf     ] [def]")) << m;
  EXPECT_TRUE(contains(m, " 1|def ")) << m;  // the whole screen follows
  const ::testing::AssertionResult a = t.coloured(0, 0, 0, 2, {{0x07, '.'}}, {"..x"});
  ASSERT_FALSE(a);
  EXPECT_TRUE(contains(a.message(), " 0| 07 07 07")) << a.message();
}

// The cursor stands after the six letters, at column 76. The dump has one line for each row plus
// three more.
TEST(Pictures, DumpShowsEveryRowAndTheCursor) {
  Term t;
  t->say(24, 70, "bottom");
  t->set_cursor(false);
  const std::string d = t.dump();
  EXPECT_TRUE(contains(d, "cursor 24,76 off")) << d;
  EXPECT_TRUE(contains(d, "24|" + std::string(70, ' ') + "bottom    |")) << d;
  EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 3 + kRows);
}

// 23:59:59.500 plus 600 ms crosses midnight and the year, landing on 00:00:00.100. From 2000-02-28
// at noon, 36 hours pass the leap day and reach 2000-03-01 at midnight.
TEST(FakeTime, LocalTimeMovesWithTheSteadyTimeAcrossMidnight) {
  testing::FakeTime time;
  time.set_local(1995, 12, 31, 23, 59, 59, 500);
  time.advance(milliseconds(600));
  const LocalTime t = time.now();
  EXPECT_EQ(t.date, (Date{1996, 1, 1}));
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.millisecond, 100);
  const auto before = time.steady_now();
  time.set_local(2000, 2, 28, 12);  // setting the local time leaves the steady clock alone
  EXPECT_EQ(time.steady_now(), before);
  time.advance(std::chrono::hours(36));
  EXPECT_EQ(time.now().date, (Date{2000, 3, 1}));
  EXPECT_EQ(time.now().hour, 0);
  EXPECT_THROW(time.advance(milliseconds(-1)), std::invalid_argument);
  EXPECT_THROW(time.set_local(1995, 2, 29), std::invalid_argument);
}

// Leaving the block removes a's folder along with the subfolder and file inside it.
TEST(TempDir, AFreshFolderRemovedWithEverythingInIt) {
  std::filesystem::path kept;
  {
    testing::TempDir a;
    testing::TempDir b;
    kept = a.path();
    EXPECT_NE(a.path(), b.path());
    ASSERT_TRUE(std::filesystem::is_directory(a.path()));
    EXPECT_TRUE(std::filesystem::is_empty(a.path()));
    std::filesystem::create_directory(a / "sub");
    std::ofstream(a / "sub" / "KD_DATA.DAT") << "x";
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// The variable is pointed at another TempDir, then its old value or its absence is put back, so
// later tests see the environment unchanged.
TEST(TempDir, UnderTestTmpdirWhenSet) {
  testing::TempDir outer;
  const char* old = std::getenv("TEST_TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TEST_TMPDIR", outer.path().c_str(), 1);
  {
    testing::TempDir inner;
    EXPECT_EQ(inner.path().parent_path(), outer.path());
  }
  if (old != nullptr) {
    ::setenv("TEST_TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TEST_TMPDIR");
  }
}

}  // namespace
}  // namespace kd
