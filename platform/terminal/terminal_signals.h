#pragma once

#include <signal.h>

#include <array>
#include <cstddef>

// The signals the real terminal takes over while it is open. They are held back (blocked)
// and read from a descriptor by the wait for a key, so that no signal ever cuts into work
// in progress: a rebuild always finishes before the program ends. Which signals, what the
// program does with each and why: the table in terminal_signals.cc.
namespace kd {

// What the signals read since the last call ask for.
struct SignalNews {
  bool resized = false;        // the terminal changed its size: repaint
  const char* gone = nullptr;  // why the program must end (TerminalGone); null: it need not
};

class TerminalSignals {
 public:
  TerminalSignals() = default;
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;
  ~TerminalSignals() { give_back(); }

  // Holds back the signals of the table (those that end the program only when
  // `take_termination`) and notes the handlers found, before the terminal library
  // installs its own. When no descriptor can be had, nothing is held.
  void take(bool take_termination);
  // Gives back the handlers and the signal mask found by take(); signals that came since
  // the last read() are dropped. Does nothing when nothing was taken.
  void give_back();

  // Readable while a held signal is pending; -1 when nothing is held.
  int fd() const { return fd_; }
  // Reads the pending signals, stopping at the first that ends the program.
  SignalNews read();

 private:
  sigset_t held_{};
  sigset_t old_mask_{};
  static constexpr std::size_t kHandled = 5;  // the rows of the table
  std::array<struct sigaction, kHandled> old_actions_{};
  int fd_ = -1;
  bool taken_ = false;
};

}  // namespace kd
