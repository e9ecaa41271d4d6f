#pragma once

#include <chrono>

#include "platform/terminal/backend.h"
#include "platform/terminal/terminal.h"

// A terminal for kdtool: the rebuilds draw their notices into its buffer, which is shown
// nowhere, and it has no keys (nothing kdtool runs reads one).
namespace kd {

class HiddenDisplay final : public Display {
 public:
  void present(const ScreenBuffer& /*screen*/) override {}
};

class NoKeys final : public KeySource {
 public:
  int wait_key(std::chrono::milliseconds /*timeout*/) override {
    throw TerminalGone{"kdtool reads no keys"};
  }
};

struct HeadlessTerminal {
  HiddenDisplay display;
  NoKeys keys;
  SystemTime time;
  Terminal term{display, keys, time};
};

}  // namespace kd
