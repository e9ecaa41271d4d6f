// What the main menu costs while it waits: the real program in a tmux pane, on the main
// menu with its clock running, measured from /proc over a span of idle seconds.
//
//   bench_menu_idle --benchmark_counters_tabular=true
//
// Reports core_percent: the processor time the process used, as a share of one core.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace {

// User plus system time of a process, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_MainMenuIdleWithClock(benchmark::State& state) {
  const std::string kardolin = std::string(KD_BINARY_DIR) + "/app/kardolin";
  if (!kd::testing::TmuxSession::available() || !std::filesystem::exists(kardolin)) {
    state.SkipWithError("needs tmux and the kardolin program");
    return;
  }
  const auto idle = std::chrono::seconds(state.range(0));
  double percent = 0;
  for (auto _ : state) {
    kd::testing::TempDir dir;
    kd::testing::TmuxOptions options;
    options.working_dir = dir.path();
    kd::testing::TmuxSession t({kardolin}, options);
    t.wait_for_text("Lem Tarrowby");
    t.send_keys({"x"});
    t.wait_for_text("Kardolin Address Manager");
    const pid_t pid = t.pane_pid();
    const double before = cpu_seconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(idle);
    const double used = cpu_seconds(pid) - before;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    percent = 100.0 * used / wall;
    t.send_keys({"6"});
    t.wait_for_exit();
  }
  state.counters["core_percent"] = percent;
}
BENCHMARK(BM_MainMenuIdleWithClock)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
