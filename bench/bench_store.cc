// The record store on sample address books of 10,000, 100,000 and 1,000,000 entries: the
// last-name index build, random prefix seeks, a full walk in index order, and replaces
// that move a record's key. Books are written once by write_sample_book and cached under
// the build folder (bench-cache/store-N).
//
//   bench_store --benchmark_counters_tabular=true
//
// The seek and walk figures carry heap_growth_kb: how much more heap was in use after
// they ran than before, which stays flat whatever the size of the book; rss_growth_kb also
// counts the index pages the index maps from the system's file cache.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/sample_book.h"
#include "platform/record_store/record_store.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "UPPER(LASTNAME)+FIRSTNAME";
constexpr const char* kIndex = "KD_LNAME.NTX";

// The cached book of n entries, with its last-name index.
fs::path book(std::uint32_t n) {
  const fs::path folder = fs::path(KD_BINARY_DIR) / "bench-cache" / ("store-" + std::to_string(n));
  const fs::path done = folder / "complete";
  if (!fs::exists(done)) {
    fs::create_directories(folder);
    kd::write_sample_book(folder, n, 1);
    std::ofstream(done) << n << '\n';
  }
  if (!fs::exists(folder / kIndex)) {
    kd::RecordStore store(folder);
    store.open_table("KD_DATA.DAT");
    store.build_index(kKey, kIndex);
  }
  return folder;
}

double heap_kb() { return static_cast<double>(mallinfo2().uordblks) / 1024.0; }

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string upper_trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void BM_BuildLastNameIndex(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  kd::RecordStore store(book(n));
  store.open_table("KD_DATA.DAT");
  for (auto _ : state) store.build_index(kKey, kIndex);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

void BM_PrefixSeek(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  kd::RecordStore store(book(n));
  store.set_hide_deleted(true);
  store.open_table("KD_DATA.DAT");
  store.set_indexes({kIndex});
  // Prefixes of 1 to 6 characters of last names in the book, and a few that miss.
  std::mt19937 rng(7);
  std::vector<std::string> prefixes;
  for (int i = 0; i < 4096; ++i) {
    store.go_to(1 + static_cast<std::uint32_t>(rng() % n));
    std::string name = upper_trimmed(store.field("LASTNAME"));
    name.resize(std::min<std::size_t>(name.size(), 1 + rng() % 6));
    if (i % 16 == 0) name += "QX";
    prefixes.push_back(name);
  }
  const long rss = peak_rss_kb();
  const double heap = heap_kb();
  std::size_t i = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    store.seek(prefixes[i++ % prefixes.size()]);
    found += store.found() ? 1 : 0;
  }
  state.counters["found_pct"] =
      100.0 * static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["heap_growth_kb"] = heap_kb() - heap;
  state.counters["rss_growth_kb"] = static_cast<double>(peak_rss_kb() - rss);
}

void BM_SkipWalk(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  kd::RecordStore store(book(n));
  store.set_hide_deleted(true);
  store.open_table("KD_DATA.DAT");
  store.set_indexes({kIndex});
  const long rss = peak_rss_kb();
  const double heap = heap_kb();
  std::int64_t records = 0;
  for (auto _ : state) {
    for (store.go_top(); !store.eof(); store.skip()) ++records;
  }
  state.SetItemsProcessed(records);
  state.counters["heap_growth_kb"] = heap_kb() - heap;
  state.counters["rss_growth_kb"] = static_cast<double>(peak_rss_kb() - rss);
}

// Each replace gives a random record a new last name, which moves its key; the key is
// written when the pointer moves on to the next record.
void BM_ReplaceMovingKey(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  kd::RecordStore store(book(n));
  store.open_table("KD_DATA.DAT");
  store.set_indexes({kIndex});
  std::mt19937 rng(11);
  for (auto _ : state) {
    store.go_to(1 + static_cast<std::uint32_t>(rng() % n));
    store.replace("LASTNAME", "Name" + std::to_string(rng() % 100000));
  }
  store.flush();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_BuildLastNameIndex)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrefixSeek)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkipWalk)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceMovingKey)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
