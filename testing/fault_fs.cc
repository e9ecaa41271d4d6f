/*
 * Wraps the real file system so that each call first asks decide, under one mutex, whether it
 * should fail. decide counts the calls the fault covers, trips at the planted count, and
 * afterwards, as the After mode says, fails later calls or lets them through. Watches for the
 * call's kind are copied out under the lock and run after it is released, on the calling thread.
 * for_each_fault_point drives this through every fault position, with a fresh FaultFs for each
 * run.
 */
#include "testing/fault_fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/record_store/record_store.h"

namespace kd::testing {
namespace {

// Calls that change what is on the disk.
bool changes_disk(FaultFs::Call kind) { return kind != FaultFs::Call::kOpen; }

// A generous bound on the calls of one run, so that a loop that never ends fails instead.
constexpr int kMostRuns = 100'000;

}  // namespace

int FaultFs::counted() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return counted_;
}

bool FaultFs::tripped() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tripped_;
}

void FaultFs::watch(Call kind, std::function<void()> watch) {
  const std::lock_guard<std::mutex> lock(mutex_);
  watches_.emplace_back(kind, std::move(watch));
}

std::optional<int> FaultFs::decide(Call kind, bool& tripping) {
  std::vector<std::function<void()>> to_call;
  std::optional<int> verdict;
  tripping = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Watches are copied and run outside the lock, so a watch can call counted() or tripped()
    // without locking the mutex twice.
    for (const auto& [k, w] : watches_) {
      if (k == kind) to_call.push_back(w);
    }
    // With only set, just that kind counts, kOpen included; otherwise every kind but kOpen counts.
    const bool counts = fault_.only ? *fault_.only == kind : changes_disk(kind);
    // Nothing is counted after the trip, so counted_ stays at fault_.at. kPowerCut fails every
    // disk-changing call with EIO whatever fault_.error is, and lets opens through; kKeepFailing
    // fails only the counted calls, with fault_.error; kRunOn leaves the verdict empty.
    if (tripped_) {
      if (fault_.after == After::kPowerCut && changes_disk(kind)) verdict = EIO;
      if (fault_.after == After::kKeepFailing && counts) verdict = fault_.error;
    } else if (counts && fault_.at > 0) {
      ++counted_;
      // Example: with at = 3 and only empty, the first two disk-changing calls go through and the
      // third fails; opens between them do not count.
      if (counted_ == fault_.at) {
        tripped_ = true;
        tripping = true;
        verdict = fault_.error;
      }
    }
  }
  for (const std::function<void()>& w : to_call) w();
  return verdict;
}

int FaultFs::open(const std::filesystem::path& file, FileHandle& out, int& write_refused) {
  bool tripping = false;
  if (const std::optional<int> err = decide(Call::kOpen, tripping)) return *err;
  return real_.open(file, out, write_refused);
}

int FaultFs::create_beside(const std::filesystem::path& target, std::filesystem::path& temp,
                           FileHandle& out) {
  bool tripping = false;
  if (const std::optional<int> err = decide(Call::kCreate, tripping)) return *err;
  return real_.create_beside(target, temp, out);
}

int FaultFs::write(int fd, const void* bytes, std::size_t n, std::uint64_t offset) {
  bool tripping = false;
  if (const std::optional<int> err = decide(Call::kWrite, tripping)) {
    // Only the tripping write puts part of its bytes on the disk; later failures under
    // kKeepFailing or kPowerCut write nothing.
    if (tripping && fault_.cut) {
      // Part of the write reaches the disk before it fails. What the system makes of it
      // (a refusal of an odd size past the file cache) does not matter: the call fails.
      const int ignored = real_.write(fd, bytes, std::min(*fault_.cut, n), offset);
      (void)ignored;
    }
    return *err;
  }
  return real_.write(fd, bytes, n, offset);
}

int FaultFs::sync(int fd) {
  bool tripping = false;
  if (const std::optional<int> err = decide(Call::kSync, tripping)) return *err;
  return real_.sync(fd);
}

int FaultFs::truncate(int fd, std::uint64_t size) {
  bool tripping = false;
  if (const std::optional<int> err = decide(Call::kTruncate, tripping)) return *err;
  return real_.truncate(fd, size);
}

int FaultFs::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  bool tripping = false;
  if (const std::optional<int> err = decide(Call::kRename, tripping)) return *err;
  return real_.rename(from, to);
}

int FaultFs::sync_folder(const std::filesystem::path& folder) {
  bool tripping = false;
  if (const std::optional<int> err = decide(Call::kSyncFolder, tripping)) return *err;
  return real_.sync_folder(folder);
}

int FaultFs::remove(const std::filesystem::path& file) {
  bool tripping = false;
  if (const std::optional<int> err = decide(Call::kRemove, tripping)) return *err;
  return real_.remove(file);
}

int for_each_fault_point(FaultFs::Fault fault,
                         const std::function<void(const std::shared_ptr<FaultFs>&)>& act,
                         const std::function<void(const FaultRun&)>& check) {
  // A fresh FaultFs per run keeps the count and the trip state from carrying over from one fault
  // position to the next.
  for (fault.at = 1; fault.at <= kMostRuns; ++fault.at) {
    SCOPED_TRACE("fault at call " + std::to_string(fault.at));
    const auto files = std::make_shared<FaultFs>(fault);
    FaultRun run;
    run.at = fault.at;
    try {
      act(files);
    } catch (const StoreError& e) {
      run.failure = e.status;
    }
    run.tripped = files->tripped();
    // A failure without a trip means the store gave up for some reason other than the planted
    // fault.
    if (run.failure && !run.tripped)
      ADD_FAILURE() << "failed before the fault: " << run.failure->message();
    check(run);
    // A run that ends without reaching the fault shows that every position has been tried.
    // Example: if act makes 4 counted calls, runs 1 to 4 trip and run 5 does not, so 4 is
    // returned.
    if (!run.tripped || ::testing::Test::HasFatalFailure()) return fault.at - 1;
  }
  ADD_FAILURE() << "the fault was still reached after " << kMostRuns << " calls";
  return kMostRuns;
}

}  // namespace kd::testing
