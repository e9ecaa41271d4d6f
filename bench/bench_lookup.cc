// The pick list and the name card on large address books: the time to handle one key
// (from the key's delivery to the next wait for a key, the screen updated and presented
// to a headless display) and the process's peak memory.
//
// Books of 10,000 and 1,000,000 entries are made once by write_sample_book, with all
// five indexes and the keyword table, and cached under the build folder.
//
//   bench_lookup --benchmark_counters_tabular=true
//
// BM_MaxRss runs a fresh copy of this program on each book (a pick list and a card with
// a few thousand keys each) and reports its peak resident set size, so that the figures
// for the two books can be compared.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/keyword_rebuild.h"
#include "data/sample_book.h"
#include "data/tables.h"
#include "flows/name_card.h"
#include "platform/record_store/record_store.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/terminal.h"
#include "screen/pick_list.h"
#include "screen/session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBookSizes[] = {10'000, 100'000, 1'000'000};

// The folder of a cached book of `entries` entries with its indexes and keyword table.
fs::path book(std::uint32_t entries) {
  const fs::path dir =
      fs::path(KD_BINARY_DIR) / "bench_cache" / ("lookup_" + std::to_string(entries));
  const fs::path ready = dir / "ready";
  if (fs::exists(ready)) return dir;
  fs::create_directories(dir);
  kd::write_sample_book(dir, entries, 7);
  {
    // A session that shows nothing and reads no key: the keyword table rebuild draws
    // nothing either.
    struct NoDisplay final : kd::Display {
      void present(const kd::ScreenBuffer&) override {}
    } display;
    struct NoKeys final : kd::KeySource {
      int wait_key(std::chrono::milliseconds) override { return kd::key::kEsc; }
    } keys;
    kd::SystemTime time;
    kd::Terminal term(display, keys, time);
    kd::RecordStore store(dir);
    kd::Session s(term, store);
    store.select(kd::Area::kA);
    store.open_table(kd::kKeywordTable);
    store.select(kd::Area::kB);
    store.open_table(kd::kAddressTable);
    store.build_index(kd::kFirstNameKey, kd::kFirstNameIndex);
    store.build_index(kd::kLastNameKey, kd::kLastNameIndex);
    store.build_index(kd::kCompanyKey, kd::kCompanyIndex);
    store.build_index(kd::kLinkKey, kd::kLinkIndex);
    kd::KD_KEY1(s);
    store.close_all();
  }
  std::ofstream(ready) << "complete\n";
  return dir;
}

// Shows the screen by keeping a copy of it, as the headless display of the tests does.
class KeptDisplay final : public kd::Display {
 public:
  void present(const kd::ScreenBuffer& screen) override { last_ = screen; }

 private:
  kd::ScreenBuffer last_;
};

// Hands out one key per benchmark iteration and times it: the iteration's time is the
// time from handing the key out to the next wait for a key. When the benchmark has run
// enough iterations, only Esc follows, which leaves the pick list and the card.
class TimedKeys final : public kd::KeySource {
 public:
  TimedKeys(benchmark::State& state, std::vector<int> cycle)
      : state_(state), cycle_(std::move(cycle)) {}

  int wait_key(std::chrono::milliseconds) override {
    const Clock::time_point now = Clock::now();
    if (in_iteration_) {
      const double seconds = std::chrono::duration<double>(now - handed_out_).count();
      state_.SetIterationTime(seconds);
      samples_[last_key_].push_back(seconds);
      in_iteration_ = false;
    }
    if (done_ || !state_.KeepRunning()) {
      done_ = true;
      return kd::key::kEsc;
    }
    in_iteration_ = true;
    last_key_ = cycle_[next_++ % cycle_.size()];
    handed_out_ = Clock::now();
    return last_key_;
  }

  // Per key: the mean, the 99th percentile and the worst time, in microseconds.
  void report(benchmark::State& state) {
    for (auto& [key, times] : samples_) {
      if (times.empty()) continue;
      std::sort(times.begin(), times.end());
      double sum = 0;
      for (const double t : times) sum += t;
      const std::string name = key_name(key);
      state.counters[name + "_mean_us"] = sum / static_cast<double>(times.size()) * 1e6;
      state.counters[name + "_p99_us"] = times[times.size() * 99 / 100] * 1e6;
      state.counters[name + "_max_us"] = times.back() * 1e6;
    }
  }

 private:
  static std::string key_name(int key) {
    switch (key) {
      case kd::key::kUp:
        return "Up";
      case kd::key::kDown:
        return "Down";
      case kd::key::kPgUp:
        return "PgUp";
      case kd::key::kPgDn:
        return "PgDn";
      case kd::key::kEnter:
        return "Enter";
      default:
        return "other";
    }
  }

  benchmark::State& state_;
  std::vector<int> cycle_;
  std::size_t next_ = 0;
  int last_key_ = 0;
  bool in_iteration_ = false;
  bool done_ = false;
  Clock::time_point handed_out_{};
  std::map<int, std::vector<double>> samples_;
};

struct Bench {
  explicit Bench(const fs::path& dir, kd::KeySource& keys)
      : term(display, keys, time), store(dir), s(term, store) {
    store.select(kd::Area::kA);
    store.open_table(kd::kKeywordTable);
    store.select(kd::Area::kB);
    store.open_table(kd::kAddressTable);
  }
  KeptDisplay display;
  kd::SystemTime time;
  kd::Terminal term;
  kd::RecordStore store;
  kd::Session s;
};

// The window opens in the middle of the keyword index and the card in the middle of the
// last-name order, so that every key has entries on both sides for the whole run.
constexpr std::string_view kPickSearch = "M";
constexpr std::string_view kCardSearch = "M";

void run_pick_list(kd::Session& s) {
  s.store.select(kd::Area::kA);
  s.store.set_indexes({std::string(kd::kKeywordIndex)});
  (void)kd::SKROL(s, kd::kPickRowExpression, 4, 16, 20, 64, kPickSearch);
}

std::vector<int> cycle(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> out;
  for (const auto& [key, count] : runs) out.insert(out.end(), static_cast<std::size_t>(count), key);
  return out;
}

// Down and Up move the highlight within the window and, past its edges, scroll it by one
// line; PgDn and PgUp repaint whole pages; any other key repaints the highlighted row.
const std::vector<int> kLines = cycle({{kd::key::kDown, 20}, {kd::key::kUp, 20}});
const std::vector<int> kPages = cycle({{kd::key::kPgDn, 5}, {kd::key::kPgUp, 5}});
const std::vector<int> kOther = {'x'};

// True when the search finds an entry in the current area's controlling index, so that
// the run times a list or a card and not the not-found box.
bool finds(kd::RecordStore& store, std::string_view text) {
  store.seek(text);
  return !store.eof();
}

void BM_PickList(benchmark::State& state, const std::vector<int>& keys_cycle) {
  TimedKeys keys(state, keys_cycle);
  Bench b(book(static_cast<std::uint32_t>(state.range(0))), keys);
  b.store.select(kd::Area::kA);
  b.store.set_indexes({std::string(kd::kKeywordIndex)});
  if (!finds(b.store, kPickSearch)) {
    state.SkipWithError("no keyword begins with the search text");
    return;
  }
  run_pick_list(b.s);
  keys.report(state);
}

// Enter ends the pick list: each iteration opens a list (not timed) and times the Enter.
class EnterKeys final : public kd::KeySource {
 public:
  int wait_key(std::chrono::milliseconds) override {
    if (handed_out_) return kd::key::kEsc;
    handed_out_ = true;
    at_ = Clock::now();
    return kd::key::kEnter;
  }
  void reset() { handed_out_ = false; }
  Clock::time_point at() const { return at_; }

 private:
  bool handed_out_ = false;
  Clock::time_point at_{};
};

void BM_PickListEnter(benchmark::State& state) {
  EnterKeys keys;
  Bench b(book(static_cast<std::uint32_t>(state.range(0))), keys);
  double worst = 0;
  for (auto _ : state) {
    keys.reset();
    run_pick_list(b.s);
    const double seconds = std::chrono::duration<double>(Clock::now() - keys.at()).count();
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
    b.s.store.select(kd::Area::kB);
  }
  state.counters["Enter_max_us"] = worst * 1e6;
}

void BM_Card(benchmark::State& state, const std::vector<int>& keys_cycle) {
  TimedKeys keys(state, keys_cycle);
  Bench b(book(static_cast<std::uint32_t>(state.range(0))), keys);
  b.store.set_indexes({std::string(kd::kLastNameIndex)});
  if (!finds(b.store, kCardSearch)) {
    state.SkipWithError("no last name begins with the search text");
    return;
  }
  kd::KD_LOOK3(b.s, kCardSearch);
  keys.report(state);
}

// PgDn on the last entry brings the end-of-file notice; the next key closes it and shows
// the last entry again. Both keys are timed.
void BM_CardEndOfFile(benchmark::State& state) {
  const auto entries = static_cast<std::uint32_t>(state.range(0));
  TimedKeys keys(state, {kd::key::kPgDn, 'x'});
  Bench b(book(entries), keys);
  b.store.set_indexes({std::string(kd::kLinkIndex)});
  b.s.XCOMMON = entries;
  kd::KD_LOOK4(b.s, "LAST");
  keys.report(state);
}

// A fixed number of keys per run keeps the runs comparable between the books.
constexpr benchmark::IterationCount kKeys = 4000;

void on_books(benchmark::internal::Benchmark* bm) {
  bm->ArgName("entries");
  for (const std::uint32_t n : kBookSizes) bm->Arg(n);
  bm->UseManualTime()->Iterations(kKeys)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_PickList, lines, kLines)->Apply(on_books);
BENCHMARK_CAPTURE(BM_PickList, pages, kPages)->Apply(on_books);
BENCHMARK_CAPTURE(BM_PickList, other, kOther)->Apply(on_books);
BENCHMARK(BM_PickListEnter)->Apply(on_books)->Iterations(500);
BENCHMARK_CAPTURE(BM_Card, pages, kPages)->Apply(on_books);
BENCHMARK_CAPTURE(BM_Card, other, kOther)->Apply(on_books);
BENCHMARK(BM_CardEndOfFile)->Apply(on_books);

// --- peak memory

// A fixed script: a long walk through the pick list, then through the card.
class ProbeKeys final : public kd::KeySource {
 public:
  explicit ProbeKeys(std::vector<int> script) : script_(std::move(script)) {}
  int wait_key(std::chrono::milliseconds) override {
    return next_ < script_.size() ? script_[next_++] : kd::key::kEsc;
  }
  void load(std::vector<int> script) {
    script_ = std::move(script);
    next_ = 0;
  }

 private:
  std::vector<int> script_;
  std::size_t next_ = 0;
};

// A run of keys that ends with Esc.
std::vector<int> repeated(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> out = cycle(runs);
  out.push_back(kd::key::kEsc);
  return out;
}

// Runs in a fresh process: the pick list and the card over the book in `dir`.
int rss_probe(const fs::path& dir) {
  ProbeKeys keys({});
  Bench b(dir, keys);
  keys.load(repeated({{kd::key::kPgDn, 1000},
                      {kd::key::kDown, 500},
                      {kd::key::kPgUp, 1500},
                      {kd::key::kUp, 500}}));
  run_pick_list(b.s);
  b.s.store.select(kd::Area::kB);
  b.store.set_indexes({std::string(kd::kLastNameIndex)});
  keys.load(repeated({{kd::key::kPgDn, 2000}, {kd::key::kPgUp, 3000}}));
  kd::KD_LOOK3(b.s, kCardSearch);
  return 0;
}

// Peak resident set of a fresh copy of this program running rss_probe, in kilobytes.
long probe_max_rss_kb(const fs::path& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", "bench_lookup", "--rss-probe", dir.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

void BM_MaxRss(benchmark::State& state) {
  const auto entries = static_cast<std::uint32_t>(state.range(0));
  const fs::path dir = book(entries);
  long kb = 0;
  for (auto _ : state) kb = probe_max_rss_kb(dir);
  if (kb < 0) state.SkipWithError("the probe process failed");
  state.counters["max_rss_MB"] = static_cast<double>(kb) / 1024.0;
}
BENCHMARK(BM_MaxRss)->ArgNames({"entries"})->Iterations(1)->Apply([](auto* bm) {
  for (const std::uint32_t n : kBookSizes) bm->Arg(n);
  bm->Unit(benchmark::kMillisecond);
});

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--rss-probe") == 0) return rss_probe(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
