// The rebuild that follows a deletion, on sample address books of 10,000, 100,000 and
// 1,000,000 entries: pack, renumber, four address indexes, the keyword table derived
// afresh with its index, and the flush to disk.
//
// Each book is made once by write_sample_book, brought in line by the same rebuild, and
// cached under the build folder. Every iteration starts from a fresh copy of it with one
// record marked deleted, as the delete flow leaves the table: the first record (every
// other record's link number changes) or the middle one.
//
//   bench_rebuild --benchmark_counters_tabular=true
//
// The whole-process figures (wall time and peak memory) come from the same rebuild run
// by the companion command:  /usr/bin/time -v build/tools/kdtool reindex DIR
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/rebuild.h"
#include "data/sample_book.h"
#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "platform/terminal/backend.h"
#include "platform/terminal/terminal.h"
#include "screen/session.h"

namespace {

namespace fs = std::filesystem;

// A terminal whose screen is shown nowhere and which has no keys: the rebuild reads none.
struct Headless {
  struct NoDisplay final : kd::Display {
    void present(const kd::ScreenBuffer&) override {}
  } display;
  struct NoKeys final : kd::KeySource {
    int wait_key(std::chrono::milliseconds) override { throw kd::TerminalGone{"no keys"}; }
  } keys;
  kd::SystemTime time;
  kd::Terminal term{display, keys, time};
};

void open_as_at_start(kd::RecordStore& store) {
  store.set_hide_deleted(true);
  store.select(kd::Area::kA);
  store.open_table(kd::kKeywordTable);
  store.select(kd::Area::kB);
  store.open_table(kd::kAddressTable);
}

fs::path cache_root() { return fs::path(KD_BINARY_DIR) / "bench_cache"; }

// The cached book of `entries` entries, all its files in line.
fs::path book(std::uint32_t entries) {
  const fs::path dir = cache_root() / ("rebuild_" + std::to_string(entries));
  const fs::path ready = dir / "ready";
  if (fs::exists(ready)) return dir;
  fs::remove_all(dir);
  fs::create_directories(dir);
  kd::write_sample_book(dir, entries, 11);
  {
    Headless h;
    kd::RecordStore store(dir);
    kd::Session s(h.term, store);
    open_as_at_start(store);
    kd::after_delete_rebuild(s);
  }
  std::ofstream(ready) << "complete\n";
  return dir;
}

void copy_book(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    if (e.path().filename() != "ready") fs::copy_file(e.path(), to / e.path().filename());
  }
}

// args: book size, which record is deleted (0: the first, 1: the middle one).
void BM_AfterDeleteRebuild(benchmark::State& state) {
  const auto entries = static_cast<std::uint32_t>(state.range(0));
  const std::uint32_t victim = state.range(1) == 0 ? 1 : entries / 2;
  const fs::path source = book(entries);
  const fs::path work = cache_root() / ("rebuild_work_" + std::to_string(entries));
  std::uintmax_t table_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copy_book(source, work);
    sync();  // the copy's writes must not fall into the time of the rebuild's own syncs
    table_bytes = fs::file_size(work / kd::kAddressTable);
    Headless h;
    auto store = std::make_unique<kd::RecordStore>(work);
    kd::Session s(h.term, *store);
    open_as_at_start(*store);
    store->set_indexes({std::string(kd::kLastNameIndex)});  // the flow's search index
    store->go_to(victim);
    store->mark_deleted();
    state.ResumeTiming();

    kd::after_delete_rebuild(s);

    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  fs::remove_all(work);
  state.counters["entries"] = entries;
  state.counters["table_MB"] = static_cast<double>(table_bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_AfterDeleteRebuild)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AfterDeleteRebuild)
    ->ArgsProduct({{1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
