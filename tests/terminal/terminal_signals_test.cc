// The signals the real terminal holds back while it is open: reported by the wait for a
// key instead of cutting into work, and given back as they were found.
#include "platform/terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace kd {
namespace {

bool blocked(int signal) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

bool pending(int signal) {
  sigset_t set;
  sigpending(&set);
  return sigismember(&set, signal) == 1;
}

TEST(TerminalSignals, EndingSignalsAreHeldAndNameWhyTheProgramEnds) {
  struct Case {
    int signal;
    std::string gone;
  };
  for (const Case& c : {Case{SIGHUP, "hang-up"}, Case{SIGTERM, "termination signal"},
                        Case{SIGINT, "interrupt signal"}}) {
    SCOPED_TRACE(c.gone);
    TerminalSignals signals;
    signals.take(true);
    ASSERT_GE(signals.fd(), 0);
    ASSERT_TRUE(blocked(c.signal));
    raise(c.signal);
    const SignalNews news = signals.read();
    ASSERT_NE(news.gone, nullptr);
    EXPECT_EQ(news.gone, c.gone);
    EXPECT_EQ(signals.read().gone, nullptr) << "read once";
  }
}

TEST(TerminalSignals, ResizeIsHeldEvenWithoutTheEndingSignals) {
  TerminalSignals signals;
  signals.take(false);
  EXPECT_FALSE(blocked(SIGTERM));
  EXPECT_FALSE(blocked(SIGINT));
  EXPECT_FALSE(blocked(SIGHUP));
  ASSERT_TRUE(blocked(SIGWINCH));
  EXPECT_FALSE(signals.read().resized);
  raise(SIGWINCH);
  const SignalNews news = signals.read();
  EXPECT_TRUE(news.resized);
  EXPECT_EQ(news.gone, nullptr);
}

// A signal that came after the last read is dropped on closing, and the mask and the
// handlers are as they were before: the terminal library's own handlers go.
TEST(TerminalSignals, GiveBackDropsWhatCameLateAndRestoresMaskAndHandlers) {
  ASSERT_FALSE(blocked(SIGTERM));
  struct sigaction found {};
  sigaction(SIGTSTP, nullptr, &found);
  {
    TerminalSignals signals;
    signals.take(true);
    struct sigaction library {};
    library.sa_handler = SIG_IGN;
    sigaction(SIGTSTP, &library, nullptr);  // as the terminal library does on opening
    raise(SIGTERM);
    signals.give_back();
    EXPECT_FALSE(pending(SIGTERM));
    EXPECT_FALSE(blocked(SIGTERM));
    EXPECT_FALSE(blocked(SIGWINCH));
    EXPECT_EQ(signals.fd(), -1);
  }
  struct sigaction now {};
  sigaction(SIGTSTP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, found.sa_handler);
}

}  // namespace
}  // namespace kd
