// NTX index speed on last-name keys (UPPER(LASTNAME)+FIRSTNAME, 45 bytes) with realistic
// repeats: bulk build of 10,000 to 1,000,000 entries (sort and fsync included), prefix
// seeks, a full walk, and key moves (remove + insert). Memory: the growth of the
// process's resident set (anonymous, and mapped file pages) while an index is opened
// and sought or walked, on small and large files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/record_store/ntx_index.h"

namespace {

constexpr int kKeySize = 45;
constexpr int kLastWidth = 25;
constexpr int kFirstWidth = 20;

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kd_bench_ntx_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path file() const { return path_ / "KD_LNAME.NTX"; }

 private:
  std::filesystem::path path_;
};

std::string padded(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// Names made of syllables; a few are common and most are rare, as in an address book.
class Names {
 public:
  explicit Names(std::uint32_t seed) : rng_(seed) {
    for (int i = 0; i < 8000; ++i) last_.push_back(make(2 + static_cast<int>(rng_() % 2)));
    for (int i = 0; i < 800; ++i) first_.push_back(make(1 + static_cast<int>(rng_() % 2)));
  }
  std::string last() { return pick(last_); }
  std::string first() { return pick(first_); }
  std::string key() { return padded(last(), kLastWidth) + padded(first(), kFirstWidth); }

 private:
  std::string make(int syllables) {
    static constexpr const char* kSyllables[] = {
        "AN",  "BER", "CA",  "DEL", "ER",   "FO",  "GAR",   "HAN",  "IN", "JO",  "KEL",   "LA",
        "MAR", "NO",  "OR",  "PER", "QUIN", "RO",  "SAN",   "TOR",  "UL", "VAN", "WIL",   "XA",
        "YOR", "ZE",  "SON", "TON", "MAN",  "LEY", "STEIN", "BERG", "O'", "MC",  "DE LA "};
    std::string name;
    for (int i = 0; i < syllables; ++i) name += kSyllables[rng_() % std::size(kSyllables)];
    return name;
  }
  // Rank r drawn with weight about 1 / (r + 1): a quarter of the book shares a few dozen names.
  std::string pick(const std::vector<std::string>& pool) {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng_);
    const auto rank = static_cast<std::size_t>(std::pow(static_cast<double>(pool.size()), u)) - 1;
    return pool[std::min(rank, pool.size() - 1)];
  }

  std::mt19937 rng_;
  std::vector<std::string> last_;
  std::vector<std::string> first_;
};

struct Book {
  std::string keys;  // n keys of 45 bytes, one after another
  std::vector<std::uint32_t> recnos;
  std::string key(std::size_t i) const { return keys.substr(i * kKeySize, kKeySize); }
};

Book make_book(std::size_t n, std::uint32_t seed = 1988) {
  Names names(seed);
  Book book;
  book.keys.reserve(n * kKeySize);
  for (std::size_t i = 0; i < n; ++i) {
    book.keys += names.key();
    book.recnos.push_back(static_cast<std::uint32_t>(i + 1));
  }
  return book;
}

void require(benchmark::State& state, const kd::Status& s) {
  if (!s.ok()) state.SkipWithError((s.operation + ": " + s.detail).c_str());
}

std::unique_ptr<kd::NtxIndex> build_and_open(benchmark::State& state, const Scratch& dir,
                                             const Book& book) {
  require(state, kd::NtxIndex::build(dir.file(), "UPPER(LASTNAME)+FIRSTNAME", kKeySize, 0,
                                     book.keys, book.recnos));
  std::unique_ptr<kd::NtxIndex> index;
  require(state, kd::NtxIndex::open(dir.file(), "KD_LNAME.NTX", index));
  return index;
}

// Resident memory of the process in KiB: anonymous pages, and pages of mapped files.
struct Resident {
  long anon = 0;
  long file = 0;
};

Resident resident() {
  std::ifstream status("/proc/self/status");
  std::string word;
  Resident r;
  while (status >> word) {
    if (word == "RssAnon:") status >> r.anon;
    if (word == "RssFile:") status >> r.file;
  }
  return r;
}

void report_growth(benchmark::State& state, const Resident& before) {
  const Resident after = resident();
  state.counters["anon_growth_KiB"] = static_cast<double>(after.anon - before.anon);
  state.counters["file_growth_KiB"] = static_cast<double>(after.file - before.file);
}

void BM_NtxBuild(benchmark::State& state) {
  const Book book = make_book(static_cast<std::size_t>(state.range(0)));
  const Scratch dir;
  for (auto _ : state) {
    require(state, kd::NtxIndex::build(dir.file(), "UPPER(LASTNAME)+FIRSTNAME", kKeySize, 0,
                                       book.keys, book.recnos));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["file_MiB"] =
      static_cast<double>(std::filesystem::file_size(dir.file())) / (1024.0 * 1024.0);
}
BENCHMARK(BM_NtxBuild)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same from one string per entry, as a caller holding NtxEntry values hands them over
// (the copy of the vector is not timed).
void BM_NtxBuildFromEntries(benchmark::State& state) {
  const Book book = make_book(static_cast<std::size_t>(state.range(0)));
  std::vector<kd::NtxEntry> entries;
  for (std::size_t i = 0; i < book.recnos.size(); ++i) {
    entries.push_back({book.key(i), book.recnos[i]});
  }
  const Scratch dir;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<kd::NtxEntry> copy = entries;
    state.ResumeTiming();
    require(state, kd::NtxIndex::build(dir.file(), "UPPER(LASTNAME)+FIRSTNAME", kKeySize, 0,
                                       std::move(copy)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NtxBuildFromEntries)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One iteration is one seek of a last-name beginning (1 to 10 letters, or the whole name),
// drawn from the book's own names and a few that are not in it.
void BM_NtxSeek(benchmark::State& state) {
  const Book book = make_book(static_cast<std::size_t>(state.range(0)));
  const Scratch dir;
  require(state, kd::NtxIndex::build(dir.file(), "UPPER(LASTNAME)+FIRSTNAME", kKeySize, 0,
                                     book.keys, book.recnos));
  Names other(7);
  std::mt19937 rng(42);
  std::vector<std::string> prefixes;
  for (int i = 0; i < 100'000; ++i) {
    const std::string last = (i % 10 == 0) ? other.last() : book.key(rng() % book.recnos.size());
    const std::size_t length = 1 + rng() % 10;
    prefixes.push_back(last.substr(0, std::min(length, last.find_last_not_of(' ') + 1)));
  }
  const Resident before = resident();
  std::unique_ptr<kd::NtxIndex> index;
  require(state, kd::NtxIndex::open(dir.file(), "KD_LNAME.NTX", index));
  if (!index) return;
  kd::NtxCursor cur;
  bool found = false;
  std::size_t at = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const kd::Status s = index->seek(prefixes[at], cur, found);
    benchmark::DoNotOptimize(s.kind);
    hits += found ? 1 : 0;
    if (++at == prefixes.size()) at = 0;
  }
  state.counters["found_share"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations());
  report_growth(state, before);
}
BENCHMARK(BM_NtxSeek)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kNanosecond);

// One iteration walks every entry with next(); items are entries.
void BM_NtxWalk(benchmark::State& state) {
  const Book book = make_book(static_cast<std::size_t>(state.range(0)));
  const Scratch dir;
  const auto index = build_and_open(state, dir, book);
  if (!index) return;
  const Resident before = resident();
  std::int64_t steps = 0;
  for (auto _ : state) {
    kd::NtxCursor cur;
    require(state, index->first(cur));
    while (cur.valid()) {
      require(state, index->next(cur));
      ++steps;
    }
  }
  state.SetItemsProcessed(steps);
  report_growth(state, before);
}
BENCHMARK(BM_NtxWalk)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// One iteration moves one record's key: remove the old entry, insert the new one.
void BM_NtxReplace(benchmark::State& state) {
  const Book book = make_book(static_cast<std::size_t>(state.range(0)));
  const Scratch dir;
  const auto index = build_and_open(state, dir, book);
  if (!index) return;
  std::vector<std::string> current;
  for (std::size_t i = 0; i < book.recnos.size(); ++i) current.push_back(book.key(i));
  Names names(99);
  std::mt19937 rng(5);
  for (auto _ : state) {
    const std::size_t i = rng() % current.size();
    const std::uint32_t recno = book.recnos[i];
    std::string moved = names.key();
    require(state, index->remove({current[i], recno}));
    require(state, index->insert({moved, recno}));
    current[i] = std::move(moved);
  }
  require(state, index->check());
}
BENCHMARK(BM_NtxReplace)->Arg(100'000)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
