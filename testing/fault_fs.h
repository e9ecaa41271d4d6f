#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/record_store/file_system.h"
#include "platform/record_store/status.h"

// The file-system twin of the crash and disk-full tests: the operating system's file
// system with one fault planted at a chosen call. The call fails (a write may first put
// part of its bytes on the disk), and then, as the fault says, the calls after it go
// through, keep failing, or do nothing at all, as after a power cut: whatever the store
// does next (its destructors, its flushes) the disk stays as the fault left it. Safe to
// call from the store's writer threads.
namespace kd::testing {

class FaultFs final : public FileSystem {
 public:
  enum class Call { kOpen, kCreate, kWrite, kSync, kTruncate, kRename, kSyncFolder, kRemove };

  enum class After {
    kRunOn,        // the calls after it go through: one refused call
    kKeepFailing,  // the counted calls after it fail too (a full disk, a lost device)
    kPowerCut,     // every later call that would change the disk does nothing and fails
  };

  struct Fault {
    int at = 0;  // the counted call that fails, from 1; 0: none
    // The calls counted: those of this kind, or when empty every call that changes the
    // disk (all but kOpen).
    std::optional<Call> only;
    int error = EIO;  // what the failing call reports
    // A failing write first writes this many of its bytes (all of them at most); with none
    // it writes nothing.
    std::optional<std::size_t> cut;
    After after = After::kRunOn;
  };

  FaultFs() = default;
  explicit FaultFs(const Fault& fault) : fault_(fault) {}

  // The calls counted so far, the failing one included.
  int counted() const;
  // Whether the fault has been reached.
  bool tripped() const;
  // Calls `watch` before every call of `kind`, on the thread making it.
  void watch(Call kind, std::function<void()> watch);

  int open(const std::filesystem::path& file, FileHandle& out, int& write_refused) override;
  int create_beside(const std::filesystem::path& target, std::filesystem::path& temp,
                    FileHandle& out) override;
  int write(int fd, const void* bytes, std::size_t n, std::uint64_t offset) override;
  int sync(int fd) override;
  int truncate(int fd, std::uint64_t size) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int sync_folder(const std::filesystem::path& folder) override;
  int remove(const std::filesystem::path& file) override;

 private:
  // What becomes of a call of `kind`: go ahead (nullopt), or fail with an error number.
  // `tripping` is set when this call is the fault itself.
  std::optional<int> decide(Call kind, bool& tripping);

  RealFileSystem real_;
  mutable std::mutex mutex_;
  Fault fault_;
  int counted_ = 0;
  bool tripped_ = false;
  std::vector<std::pair<Call, std::function<void()>>> watches_;
};

// One run of the crash-test loop, as its check sees it.
struct FaultRun {
  int at = 0;                     // where the fault was planted
  bool tripped = false;           // whether the run reached it
  std::optional<Status> failure;  // what the store reported, when it gave up
};

// The crash-test loop: plants `fault` at each call in turn (at = 1, 2, ...), each time in a
// fresh FaultFs that `act` hands to a store of its own and works with, then calls `check`,
// until a run of `act` ends without reaching the fault. A StoreError out of `act` is
// caught and handed to `check`; before the fault it fails the test. Stops early after a
// fatal failure. Returns the number of runs that reached the fault.
int for_each_fault_point(FaultFs::Fault fault,
                         const std::function<void(const std::shared_ptr<FaultFs>&)>& act,
                         const std::function<void(const FaultRun&)>& check);

}  // namespace kd::testing
