#include "platform/terminal/terminal_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <ctime>

namespace kd {
namespace {

// Whether a signal is held back while the terminal is open. "With termination": only
// when the terminal takes the signals that end the program (always in the program; not
// when a measurement opens a terminal inside another program).
enum class Held { kAlways, kWithTermination, kNever };

struct HandledSignal {
  int number;
  Held held;
  // The terminal library installs a handler of its own: the one found before it is given
  // back on closing.
  bool library_handler;
  // A held signal that ends the program ends the next wait for a key with TerminalGone
  // and this reason; null for one that does not.
  const char* gone;
};

// The signals handled while the terminal is open: which, what the program does, and why.
constexpr std::array<HandledSignal, 5> kSignals = {{
    // Repaints from the last presented screen at the next wait for a key: a resize is
    // never a key, and the screen follows the terminal's new size.
    {SIGWINCH, Held::kAlways, true, nullptr},
    // Ends the program in order: the terminal has gone. Work in progress finishes first.
    {SIGHUP, Held::kWithTermination, false, "hang-up"},
    // Ends the program in order: it was asked to end. A rebuild under way finishes first.
    {SIGTERM, Held::kWithTermination, true, "termination signal"},
    // As SIGTERM. In raw mode Ctrl-C is a key (PgDn), so this signal was sent by another
    // program.
    {SIGINT, Held::kWithTermination, true, "interrupt signal"},
    // Not held: in raw mode Ctrl-Z is a key (Ctrl-Left), so the terminal sends none; one
    // sent by another program meets the library's handler while the terminal is open.
    {SIGTSTP, Held::kNever, true, nullptr},
}};

}  // namespace

void TerminalSignals::take(bool take_termination) {
  static_assert(kSignals.size() == kHandled);
  sigemptyset(&held_);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    const HandledSignal& s = kSignals[i];
    if (s.held == Held::kAlways || (s.held == Held::kWithTermination && take_termination)) {
      sigaddset(&held_, s.number);
    }
    if (s.library_handler) ::sigaction(s.number, nullptr, &old_actions_[i]);
  }
  ::pthread_sigmask(SIG_BLOCK, &held_, &old_mask_);
  taken_ = true;
  fd_ = ::signalfd(-1, &held_, SFD_NONBLOCK | SFD_CLOEXEC);
  // Without the descriptor nobody would see them: leave them as they were.
  if (fd_ < 0) ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

void TerminalSignals::give_back() {
  if (!taken_) return;
  taken_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i].library_handler) ::sigaction(kSignals[i].number, &old_actions_[i], nullptr);
  }
  // Signals that came after the last read are dropped: a size change concerns nobody
  // else, and a termination request finds the program ending already.
  timespec zero{};
  while (::sigtimedwait(&held_, nullptr, &zero) > 0) {
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

SignalNews TerminalSignals::read() {
  SignalNews news;
  if (fd_ < 0) return news;
  signalfd_siginfo info{};
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    for (const HandledSignal& s : kSignals) {
      if (static_cast<int>(info.ssi_signo) != s.number) continue;
      if (s.gone != nullptr) {
        news.gone = s.gone;
        return news;
      }
      news.resized = s.number == SIGWINCH || news.resized;
    }
  }
  return news;
}

}  // namespace kd
