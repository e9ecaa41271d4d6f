#include <algorithm>

#include "platform/terminal/pending_get.h"
#include "platform/terminal/terminal.h"

// Waiting for keys, and the timer tick that runs while the layer waits.
namespace kd {
namespace {

using std::chrono::nanoseconds;

// The PC timer: 1193182 input cycles a second, one tick every 65536 of them.
constexpr std::int64_t kCyclesPerSecond = 1193182;
constexpr std::int64_t kCyclesPerTick = 65536;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// Ticks missed while nobody waited (a long rebuild, a suspended machine) are made up
// only this far: about one second's worth.
constexpr std::int64_t kMaxCatchUp = 18;

// Time from the origin to tick n, rounded down to a nanosecond; exact for any n,
// without overflow for any run time.
nanoseconds tick_offset(std::int64_t n) {
  const std::int64_t whole = n / kCyclesPerSecond;  // each whole block is 65536 s
  const std::int64_t cycles = (n % kCyclesPerSecond) * kCyclesPerTick;
  return nanoseconds((whole * kCyclesPerTick + cycles / kCyclesPerSecond) * kNanosPerSecond +
                     (cycles % kCyclesPerSecond) * kNanosPerSecond / kCyclesPerSecond);
}

// The number of ticks that have fallen by `elapsed` after the origin.
std::int64_t ticks_by(nanoseconds elapsed) {
  if (elapsed.count() <= 0) return 0;
  auto n = static_cast<std::int64_t>(static_cast<double>(elapsed.count()) *
                                     static_cast<double>(kCyclesPerSecond) /
                                     static_cast<double>(kCyclesPerTick * kNanosPerSecond));
  while (n > 0 && tick_offset(n) > elapsed) --n;
  while (tick_offset(n + 1) <= elapsed) ++n;
  return n;
}

}  // namespace

void Terminal::set_tick_hook(std::function<void()> hook) {
  tick_hook_ = std::move(hook);
  tick_origin_ = time_.steady_now();
  ticks_run_ = 0;
}

std::chrono::steady_clock::time_point Terminal::next_tick_time() const {
  return tick_origin_ + tick_offset(ticks_run_ + 1);
}

bool Terminal::run_due_ticks() {
  if (!tick_hook_) return false;
  const std::int64_t due = ticks_by(time_.steady_now() - tick_origin_);
  ticks_run_ = std::max(ticks_run_, due - kMaxCatchUp);
  bool ran = false;
  while (ticks_run_ < due && tick_hook_) {
    ++ticks_run_;
    // A copy, so that a hook which removes or replaces itself is not destroyed mid-call.
    const std::function<void()> hook = tick_hook_;
    hook();
    ran = true;
  }
  if (ran) present();
  return ran;
}

int Terminal::wait_for_key() {
  for (;;) {
    if (!tick_hook_) {
      present();
      const int k = keys_.wait_key(std::chrono::milliseconds(-1));
      if (k != key::kNone) return k;
      continue;
    }
    const bool presented = run_due_ticks();
    if (!tick_hook_) continue;
    if (!presented) present();
    // Wake at the next tick, rounded up to the millisecond the key source counts in.
    const auto left = next_tick_time() - time_.steady_now();
    const auto timeout =
        std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(1));
    const int k = keys_.wait_key(timeout);
    if (k != key::kNone) return k;
  }
}

int Terminal::poll_key() {
  if (!run_due_ticks()) present();
  return keys_.wait_key(std::chrono::milliseconds(0));
}

int Terminal::inkey(bool wait) {
  const int k = wait ? wait_for_key() : poll_key();
  if (k != key::kNone) last_key_ = k;
  return k;
}

int Terminal::pause(std::string_view prompt) {
  line_out(prompt);
  const int k = wait_for_key();
  last_key_ = k;
  if (key::is_printable(k)) {
    const int row = screen_.cursor_row();
    const int col = static_cast<int>(prompt.size());
    screen_.put(row, col, static_cast<std::uint8_t>(k), colours_.standard);
    screen_.set_cursor(row, col + 1);
  }
  return k;
}

}  // namespace kd
