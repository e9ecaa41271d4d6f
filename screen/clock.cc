#include "screen/clock.h"

#include <array>

#include "screen/session.h"

namespace kd {
namespace {

constexpr int kMaxRow = 24;
constexpr int kMaxCol = 79;
constexpr std::uint8_t kTicksPerUpdate = 9;

// Half-ticks in an hour, a minute and a second, as the PC divides them.
constexpr std::uint32_t kHalfTicksPerHour = 32771;
constexpr std::uint32_t kHalfTicksPerMinute = 546;
constexpr std::uint32_t kHalfTicksPerSecond = 9;

// The PC timer: 1193182 Hz divided by 65536; the day counter wraps at 0x1800B0.
constexpr std::uint64_t kTimerHz = 1193182;
constexpr std::uint64_t kTimerDivisor = 65536;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

std::uint8_t low8(const std::optional<long>& arg) {
  return static_cast<std::uint8_t>(static_cast<unsigned long>(arg.value_or(0)) & 0xFFu);
}

// Writes the ten cells at the stored place: consecutive cells of the buffer, going on at
// the start of the next row past column 79; cells past the end of the screen are dropped.
void paint(Session& s) {
  std::array<char, 10> text{};
  const LocalTime now = s.term.time().now();
  clock_text(ticks_since_midnight(now.hour, now.minute, now.second, now.millisecond), text.data());
  ScreenBuffer& screen = s.term.screen();
  const int first = s.clock.row * kCols + s.clock.col;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const int cell = first + i;
    if (cell >= kRows * kCols) break;
    screen.put(cell / kCols, cell % kCols,
               static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), s.clock.attr);
  }
}

void on_tick(Session& s) {
  if (++s.clock.ticks < kTicksPerUpdate) return;
  s.clock.ticks = 0;
  paint(s);
}

}  // namespace

int CLOCK(Session& s, std::span<const std::optional<long>> args) {
  if (args.empty()) return s.clock.running ? 1 : 0;
  if (args.size() != 4) return -1;
  const std::uint8_t on = low8(args[0]);
  const std::uint8_t row = low8(args[1]);
  const std::uint8_t col = low8(args[2]);
  // Both limits are checked before anything is stored, so a refused call never moves a
  // running clock.
  if (row > kMaxRow || col > kMaxCol) return -1;
  s.clock.row = row;
  s.clock.col = col;
  s.clock.attr = low8(args[3]);
  if (on != 0) {
    if (!s.clock.running) {
      s.term.set_tick_hook([&s] { on_tick(s); });
      s.clock.running = true;
    }
  } else if (s.clock.running) {
    s.term.set_tick_hook({});
    s.clock.running = false;
  }
  return s.clock.running ? 1 : 0;
}

int CLOCK(Session& s) { return CLOCK(s, std::span<const std::optional<long>>{}); }

int CLOCK(Session& s, long on, long row, long col, long attr) {
  const std::array<std::optional<long>, 4> args{on, row, col, attr};
  return CLOCK(s, args);
}

void clock_text(std::uint32_t ticks_since_midnight, char out[10]) {
  const std::uint32_t half = ticks_since_midnight >> 1;
  std::uint32_t hours = half / kHalfTicksPerHour;
  const std::uint32_t r1 = half % kHalfTicksPerHour;
  std::uint32_t minutes = r1 / kHalfTicksPerMinute;
  const std::uint32_t r2 = r1 % kHalfTicksPerMinute;
  std::uint32_t seconds = r2 / kHalfTicksPerSecond;
  // An hour is 32771 half-ticks but 60 minutes are only 32760, and a minute of 546
  // half-ticks holds 60 whole seconds of 9: the leftovers carry into the next unit.
  if (minutes >= 60) {
    minutes = 0;
    ++hours;
  }
  if (seconds >= 60) {
    seconds = 0;
    if (++minutes == 60) {
      minutes = 0;
      ++hours;
    }
  }
  hours %= 24;
  const auto digits = [&](int at, std::uint32_t value) {
    out[at] = static_cast<char>('0' + value / 10);
    out[at + 1] = static_cast<char>('0' + value % 10);
  };
  out[0] = ' ';
  digits(1, hours);
  out[3] = ':';
  digits(4, minutes);
  out[6] = ':';
  digits(7, seconds);
  out[9] = ' ';
}

std::uint32_t ticks_since_midnight(int hour, int minute, int second, int millisecond) {
  const long long ms = ((hour * 60LL + minute) * 60LL + second) * 1000LL + millisecond;
  if (ms <= 0) return 0;
  const std::uint64_t ticks = static_cast<std::uint64_t>(ms) * kTimerHz / (kTimerDivisor * 1000u);
  return ticks >= kTicksPerDay ? kTicksPerDay - 1 : static_cast<std::uint32_t>(ticks);
}

}  // namespace kd
