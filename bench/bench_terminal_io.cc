// What the real terminal costs: processor time while waiting for a key, and the bytes
// the curses back end sends for an unchanged screen, one changed cell and a new screen.
// The back end runs on a pseudo-terminal of 80x25 whose other side a thread reads and
// counts.
//
//   bench_terminal_io --benchmark_counters_tabular=true

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/terminal/curses_backend.h"
#include "platform/terminal/screen_buffer.h"

namespace {

using std::chrono::milliseconds;

// A pseudo-terminal with the back end on one side and a byte counter on the other.
class PtyTerminal {
 public:
  explicit PtyTerminal(const char* term_type = "tmux-256color") {
    winsize size{};
    size.ws_row = kd::kRows;
    size.ws_col = kd::kCols;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0 ||
        ::pipe(stop_pipe_.data()) != 0) {
      throw std::runtime_error("openpty failed");
    }
    reader_ = std::thread([this] { read_loop(); });
    kd::CursesOptions options;
    options.in_fd = slave_;
    options.out_fd = slave_;
    options.term = term_type;
    options.take_signals = false;
    std::string error;
    term_ = kd::CursesTerminal::open(options, error);
    if (!term_) throw std::runtime_error(error);
  }
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;
  ~PtyTerminal() {
    term_.reset();
    const char stop = 1;
    while (::write(stop_pipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
    ::close(slave_);
    ::close(master_);
  }

  kd::CursesTerminal& term() { return *term_; }

  // The bytes read so far, once nothing more has come for a while.
  long settled_bytes() {
    long last = -1;
    while (bytes_.load() != last) {
      last = bytes_.load();
      std::this_thread::sleep_for(milliseconds(30));
    }
    return last;
  }

 private:
  // Sleeps in poll() until output or the stop byte comes, so that it costs nothing
  // while the back end idles.
  void read_loop() {
    std::array<char, 4096> buf{};
    for (;;) {
      std::array<pollfd, 2> p = {{{master_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}}};
      if (::poll(p.data(), p.size(), -1) < 0) continue;
      if (p[1].revents != 0) return;
      const ssize_t n = ::read(master_, buf.data(), buf.size());
      if (n <= 0) return;
      bytes_ += n;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::array<int, 2> stop_pipe_{-1, -1};
  std::atomic<long> bytes_{0};
  std::thread reader_;
  std::unique_ptr<kd::CursesTerminal> term_;
};

// A screen like the program's: blue panel, a framed box, text in several colours.
kd::ScreenBuffer sample_screen() {
  kd::ScreenBuffer s;
  s.fill(' ', 0x1F);
  for (int c = 10; c < 70; ++c) {
    s.put(5, c, 205, 0x1E);
    s.put(18, c, 205, 0x1E);
  }
  for (int r = 6; r < 18; ++r) {
    s.put(r, 10, 186, 0x1E);
    s.put(r, 69, 186, 0x1E);
    s.put_text(r, 14, "1. Look Up Names      2. Edit Names",
               static_cast<std::uint8_t>(0x70 + r % 3));
  }
  s.set_cursor(24, 0);
  s.set_cursor_visible(false);
  return s;
}

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// An idle wait for a key of state.range(0) seconds: processor time of the whole process
// (the counting thread included) as a share of one core.
void BM_IdleWaitKey(benchmark::State& state) {
  PtyTerminal pty;
  pty.term().present(sample_screen());
  pty.settled_bytes();
  const auto seconds = std::chrono::seconds(state.range(0));
  double cpu = 0;
  for (auto _ : state) {
    const double before = cpu_seconds();
    const int key = pty.term().wait_key(seconds);
    cpu = cpu_seconds() - before;
    benchmark::DoNotOptimize(key);
  }
  state.counters["cpu_ms"] = cpu * 1000.0;
  state.counters["cpu_pct_of_core"] = 100.0 * cpu / static_cast<double>(state.range(0));
}
BENCHMARK(BM_IdleWaitKey)->Arg(10)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The same idle time cut into waits of one clock tick (55 ms), as while the main menu's
// clock runs: each slice costs a wake-up, never a spin.
void BM_IdleWaitKeyInTicks(benchmark::State& state) {
  PtyTerminal pty;
  pty.term().present(sample_screen());
  pty.settled_bytes();
  const auto seconds = std::chrono::seconds(state.range(0));
  double cpu = 0;
  long waits = 0;
  for (auto _ : state) {
    const double before = cpu_seconds();
    const auto end = std::chrono::steady_clock::now() + seconds;
    while (std::chrono::steady_clock::now() < end) {
      benchmark::DoNotOptimize(pty.term().wait_key(milliseconds(55)));
      ++waits;
    }
    cpu = cpu_seconds() - before;
  }
  state.counters["cpu_ms"] = cpu * 1000.0;
  state.counters["cpu_pct_of_core"] = 100.0 * cpu / static_cast<double>(state.range(0));
  state.counters["cpu_us_per_wait"] = cpu * 1e6 / static_cast<double>(waits);
}
BENCHMARK(BM_IdleWaitKeyInTicks)->Arg(10)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Presenting the screen it already shows.
void BM_PresentUnchanged(benchmark::State& state) {
  PtyTerminal pty;
  const kd::ScreenBuffer screen = sample_screen();
  pty.term().present(screen);
  const long start = pty.settled_bytes();
  for (auto _ : state) pty.term().present(screen);
  const long sent = pty.settled_bytes() - start;
  state.counters["bytes_per_present"] =
      static_cast<double>(sent) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PresentUnchanged);

// One cell changes between presents, somewhere else each time (a character, and with
// state.range(0) its colour too); with state.range(1) the cursor is shown just after it,
// as while a field is typed.
void BM_PresentOneCell(benchmark::State& state) {
  PtyTerminal pty;
  kd::ScreenBuffer screen = sample_screen();
  pty.term().present(screen);
  const long start = pty.settled_bytes();
  const bool recolour = state.range(0) != 0;
  const bool cursor = state.range(1) != 0;
  screen.set_cursor_visible(cursor);
  pty.term().present(screen);
  const long after_cursor = pty.settled_bytes();
  int i = 0;
  for (auto _ : state) {
    const int row = 6 + (i / 7) % 12;
    const int col = 14 + (i * 5) % 50;
    const kd::Cell old = screen.at(row, col);
    const auto attr = static_cast<std::uint8_t>(recolour ? old.attr ^ 0x0C : old.attr);
    screen.put(row, col, static_cast<std::uint8_t>('A' + i % 26), attr);
    if (cursor) screen.set_cursor(row, col + 1);
    pty.term().present(screen);
    ++i;
  }
  const long sent = pty.settled_bytes() - after_cursor;
  state.counters["bytes_per_present"] =
      static_cast<double>(sent) / static_cast<double>(state.iterations());
  state.counters["first_cursor_bytes"] = static_cast<double>(after_cursor - start);
}
BENCHMARK(BM_PresentOneCell)
    ->ArgNames({"recolour", "cursor"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

// Every cell changes: a new screen of the program drawn over the last one.
void BM_PresentNewScreen(benchmark::State& state) {
  PtyTerminal pty;
  const kd::ScreenBuffer a = sample_screen();
  kd::ScreenBuffer b;
  b.fill(' ', 0x07);
  for (int r = 0; r < kd::kRows; ++r) {
    for (int c = 0; c < kd::kCols; ++c) {
      b.put(r, c, static_cast<std::uint8_t>(176 + (r + c) % 3),
            static_cast<std::uint8_t>(r * 3 + c));
    }
  }
  pty.term().present(a);
  const long start = pty.settled_bytes();
  bool flip = false;
  for (auto _ : state) {
    pty.term().present(flip ? a : b);
    flip = !flip;
  }
  const long sent = pty.settled_bytes() - start;
  state.counters["bytes_per_present"] =
      static_cast<double>(sent) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PresentNewScreen);

}  // namespace

BENCHMARK_MAIN();
