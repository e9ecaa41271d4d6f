// A rebuild that fails part-way: a write refused by the operating system (the file size
// limit of the process), or the process ending, at chosen points of the rebuild that
// follows a deletion. The store hands the failure to its handler; afterwards `kdtool
// reindex` brings every file back in line and `kdtool check` agrees.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "data/folder_check.h"
#include "data/rebuild.h"
#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "testing/temp_dir.h"
#include "testing/term.h"
#include "tests/tools/run_kdtool.h"

namespace kd {
namespace {

constexpr int kHandlerCalled = 42;
constexpr int kCrashed = 43;
constexpr int kFinished = 0;
constexpr std::uint32_t kPeople = 100;

// A book whose keyword table outgrows its address table: every record has a person, a
// company and six keywords, so twelve keyword entries. All files in line, then record 7
// marked deleted, as the delete flow leaves it before its rebuild.
void write_book(const std::filesystem::path& dir) {
  RecordStore store(dir);
  testing::Term term;
  Session s(term.terminal(), store);
  store.select(Area::kA);
  store.create_table(kKeywordTable, default_keyword_fields());
  store.open_table(kKeywordTable);
  store.select(Area::kB);
  store.create_table(kAddressTable, default_address_fields());
  store.open_table(kAddressTable);
  for (std::uint32_t r = 1; r <= kPeople; ++r) {
    store.append_blank();
    store.replace("COMPANY", "Company " + std::to_string(r % 17));
    store.replace("FIRSTNAME", "First" + std::to_string(r % 13));
    store.replace("LASTNAME", "Last" + std::to_string(r % 11));
    for (int k = 1; k <= 6; ++k) {
      store.replace("KEY" + std::to_string(k), "KEYWORD " + std::to_string((r * k) % 23));
    }
    store.replace("COMMON", static_cast<double>(r));
  }
  store.set_hide_deleted(true);
  after_delete_rebuild(s);
  store.go_to(7);
  store.mark_deleted();
}

// How the rebuild in the child is stopped.
struct Injection {
  const char* name;
  // Which call of the store's write hook (from 1) stops it; 0: none.
  int (*step)(int total_steps);
  bool crash;                     // end the process there instead of refusing the writes
  std::uint64_t file_limit;       // refuse writes past this file size from the start; 0: none
  bool partial_keywords = false;  // stopped while the keyword table is being refilled
};

// Runs the rebuild that follows the deletion in a child process; returns its exit status.
int rebuild_in_child(const std::filesystem::path& dir, const Injection& how, int total_steps) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    if (how.file_limit > 0) {
      const rlimit lim{how.file_limit, how.file_limit};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    RecordStore store(dir);
    store.set_failure_handler([](const Status& st) {
      _exit(st.kind == FailKind::kWrite || st.kind == FailKind::kDiskFull ? kHandlerCalled : 3);
    });
    const int stop_at = how.step ? how.step(total_steps) : 0;
    int steps = 0;
    store.set_write_hook([&] {
      if (++steps != stop_at) return;
      if (how.crash) _exit(kCrashed);
      const rlimit none{0, 0};
      setrlimit(RLIMIT_FSIZE, &none);
    });
    testing::Term term;
    Session s(term.terminal(), store);
    store.set_hide_deleted(true);
    store.select(Area::kA);
    store.open_table(kKeywordTable);
    store.select(Area::kB);
    store.open_table(kAddressTable);
    after_delete_rebuild(s);
    _exit(kFinished);
  }
  // Bounded wait: a child that hangs fails the test instead.
  int status = 0;
  for (int waited = 0; waited < 60'000; waited += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -2;
}

// The number of write hook calls of an undisturbed rebuild of the book.
int count_steps() {
  const testing::TempDir d;
  write_book(d.path());
  RecordStore store(d.path());
  int steps = 0;
  store.set_write_hook([&] { ++steps; });
  testing::Term term;
  Session s(term.terminal(), store);
  store.set_hide_deleted(true);
  store.select(Area::kA);
  store.open_table(kKeywordTable);
  store.select(Area::kB);
  store.open_table(kAddressTable);
  after_delete_rebuild(s);
  return steps;
}

class RebuildStopped : public ::testing::TestWithParam<Injection> {};

TEST_P(RebuildStopped, ThenReindexBringsTheFolderBackInLine) {
  const Injection& how = GetParam();
  static const int total = count_steps();
  ASSERT_GT(total, 8);
  const testing::TempDir d;
  write_book(d.path());

  const int child = rebuild_in_child(d.path(), how, total);
  ASSERT_EQ(child, how.crash ? kCrashed : kHandlerCalled);
  {
    RecordStore store(d.path());
    const FolderCheck broken = check_folder(store);
    EXPECT_FALSE(broken.ok()) << "the rebuild was stopped before it could finish";
    if (how.partial_keywords) {
      EXPECT_GT(broken.keyword_entries, 0u);
      EXPECT_LT(broken.keyword_entries, 12 * (kPeople - 1));
    }
  }

  const test::Outcome reindexed = test::kdtool("reindex " + d.path().string());
  EXPECT_EQ(reindexed.status, 0) << reindexed.err;
  const test::Outcome checked = test::kdtool("check " + d.path().string());
  EXPECT_EQ(checked.status, 0) << checked.err;
  RecordStore store(d.path());
  const FolderCheck after = check_folder(store);
  EXPECT_TRUE(after.ok());
  EXPECT_EQ(after.records, kPeople - 1);
  EXPECT_EQ(after.keyword_entries, 12 * (kPeople - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Points, RebuildStopped,
    ::testing::Values(Injection{"PackRefused", [](int) { return 1; }, false, 0},
                      Injection{"IndexBuildRefused", [](int total) { return total / 3; }, false, 0},
                      Injection{"LaterStepRefused", [](int total) { return 2 * total / 3; }, false,
                                0},
                      // The keyword table grows past the address table's size while it is refilled.
                      Injection{"KeywordTableOutgrowsTheLimit", nullptr, false, 70'000, true},
                      Injection{"CrashAtTheStart", [](int) { return 1; }, true, 0},
                      Injection{"CrashMidway", [](int total) { return total / 2; }, true, 0}),
    [](const ::testing::TestParamInfo<Injection>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace kd
