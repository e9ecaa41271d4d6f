#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kd {

struct Session;

// The on-screen clock: ten cells " HH:MM:SS " written straight into the screen buffer
// every ninth timer tick (about every 0.494 s) while it runs, without moving the cursor.
struct ClockState {
  bool running = false;
  std::uint8_t ticks = 0;  // 0..8, not reset by switching on
  std::uint8_t attr = 0;
  std::uint8_t row = 0;
  std::uint8_t col = 0;
};

// CLOCK(on, row, col, attr). The argument count decides the call: none reports the
// running flag; four switch the clock on (1) or off (0), taking position and attribute;
// any other count, or row > 24, or column > 79, changes nothing and gives -1. Each
// argument counts by its low 8 bits (unsigned); an argument that is not a number
// (nullopt) reads as 0. Switching on installs the terminal's tick hook, switching off
// removes it and leaves the last text on the screen.
int CLOCK(Session& s, std::span<const std::optional<long>> args);
int CLOCK(Session& s);
int CLOCK(Session& s, long on, long row, long col, long attr);

// The text " HH:MM:SS " for a count of timer ticks since midnight, computed as the PC
// does (half-ticks divided by 32771, 546 and 9, with carries; hours 00 to 23).
void clock_text(std::uint32_t ticks_since_midnight, char out[10]);
// Timer ticks since midnight for a local time of day, as the PC's day counter holds
// them (1193182 / 65536 ticks a second, 0 to 0x1800AF).
std::uint32_t ticks_since_midnight(int hour, int minute, int second, int millisecond);

}  // namespace kd
