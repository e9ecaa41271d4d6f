#pragma once

#include <csignal>

// Termination signals wait while files are being rewritten: a rebuild finishes before
// the program ends, and a signal that came meanwhile takes effect afterwards. Work that
// can still be given up asks now and then whether one is waiting, and throws Interrupted
// to be undone; the signal takes effect once the holder ends.
namespace kd::interchange {

struct Interrupted {};

class SignalsHeld {
 public:
  SignalsHeld() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGHUP);
    sigprocmask(SIG_BLOCK, &set_, &old_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

  // Whether a held signal is waiting.
  bool pending() const {
    sigset_t waiting;
    sigpending(&waiting);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
      if (sigismember(&waiting, s) == 1) return true;
    }
    return false;
  }

 private:
  sigset_t set_{};
  sigset_t old_{};
};

}  // namespace kd::interchange
