#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/record_store/ntx_index.h"
#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

// A crash between any two writes of pack, zap or an index build leaves the old file or the
// new one, each readable and consistent; a second program on the same folder is refused.
namespace kd {
namespace {

constexpr int kStopped = 42;  // the child ended itself at the chosen step
constexpr int kRefused = 43;  // the store reported a failure (a write past the size limit)
constexpr int kFinished = 0;

// Runs `body` in a child process and returns its exit code, or 128 + signal.
int in_child(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(30);  // no child outlives a stuck test
    try {
      body();
    } catch (const StoreError&) {
      _exit(kRefused);
    } catch (...) {
      _exit(99);
    }
    _exit(kFinished);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

struct IndexContents {
  std::string expression;
  std::vector<std::uint32_t> recnos;
};

// Opens an index file as it is on disk and walks all of it.
IndexContents read_index(const std::filesystem::path& path) {
  IndexContents out;
  std::unique_ptr<NtxIndex> ix;
  Status s = NtxIndex::open(path, "X.NTX", ix);
  EXPECT_TRUE(s.ok()) << s.message();
  if (!s.ok()) return out;
  out.expression = ix->expression();
  NtxCursor cur;
  EXPECT_TRUE(ix->first(cur).ok());
  while (cur.valid()) {
    NtxEntry e;
    EXPECT_TRUE(ix->entry(cur, e).ok());
    out.recnos.push_back(e.recno);
    EXPECT_TRUE(ix->next(cur).ok());
  }
  return out;
}

class CrashTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kRecords = 400;

  // 400 records; every third one marked. Names run backwards so that the name order is
  // not the record order.
  void SetUp() override {
    RecordStore store(dir_.path());
    store.create_table("T.DBF", {{"NAME", 'C', 10, 0}, {"COMMON", 'N', 5, 0}});
    store.open_table("T.DBF");
    for (std::uint32_t r = 1; r <= kRecords; ++r) {
      store.append_blank();
      store.replace("NAME", "n" + std::to_string(100000 - r));
      store.replace("COMMON", static_cast<double>(r));
      if (r % 3 == 0) store.mark_deleted();
    }
    store.build_index("COMMON", "T.NTX");
    store.close_all();
    table_ = test::read_bytes(dir_ / "T.DBF");
    index_ = test::read_bytes(dir_ / "T.NTX");
  }

  // Every run starts from the same pair of files.
  void restore() {
    test::write_bytes(dir_ / "T.DBF", table_);
    test::write_bytes(dir_ / "T.NTX", index_);
  }

  // The table is the old one (all records) or the packed one (the unmarked ones, in order).
  void expect_old_or_packed_table() {
    RecordStore store(dir_.path());
    store.open_table("T.DBF");
    const std::uint32_t count = store.reccount();
    ASSERT_TRUE(count == kRecords || count == kRecords - kRecords / 3) << count;
    std::uint32_t r = 0;
    for (store.go_top(); !store.eof(); store.skip()) {
      do ++r;
      while (count != kRecords && r % 3 == 0);
      ASSERT_EQ(store.number("COMMON"), r);
      std::string name = "n" + std::to_string(100000 - r);
      name.resize(10, ' ');
      ASSERT_EQ(store.field("NAME"), name);
    }
  }

  testing::TempDir dir_;
  std::string table_;
  std::string index_;
};

TEST_F(CrashTest, PackStoppedAtEveryWrite) {
  bool finished = false;
  for (int step = 1; !finished && step < 100; ++step) {
    SCOPED_TRACE("stopped before write " + std::to_string(step));
    restore();
    const int code = in_child([&] {
      RecordStore store(dir_.path());
      store.open_table("T.DBF");
      store.set_indexes({"T.NTX"});
      int writes = 0;
      store.set_write_hook([&] {
        if (++writes == step) _exit(kStopped);
      });
      store.pack();
    });
    ASSERT_TRUE(code == kStopped || code == kFinished) << code;
    finished = code == kFinished;
    expect_old_or_packed_table();
    const IndexContents ix = read_index(dir_ / "T.NTX");
    EXPECT_EQ(ix.expression, "COMMON");
    ASSERT_TRUE(ix.recnos.size() == kRecords || ix.recnos.size() == kRecords - kRecords / 3);
    for (std::size_t i = 0; i < ix.recnos.size(); ++i) ASSERT_EQ(ix.recnos[i], i + 1);
  }
  EXPECT_TRUE(finished);
  RecordStore store(dir_.path());
  store.open_table("T.DBF");
  EXPECT_EQ(store.reccount(), kRecords - kRecords / 3);
}

TEST_F(CrashTest, ZapStoppedAtEveryWrite) {
  bool finished = false;
  for (int step = 1; !finished && step < 100; ++step) {
    SCOPED_TRACE("stopped before write " + std::to_string(step));
    restore();
    const int code = in_child([&] {
      RecordStore store(dir_.path());
      store.open_table("T.DBF");
      store.set_indexes({"T.NTX"});
      int writes = 0;
      store.set_write_hook([&] {
        if (++writes == step) _exit(kStopped);
      });
      store.zap();
    });
    ASSERT_TRUE(code == kStopped || code == kFinished) << code;
    finished = code == kFinished;
    std::uint32_t count = 0;
    {
      RecordStore store(dir_.path());
      store.open_table("T.DBF");
      count = store.reccount();
    }
    ASSERT_TRUE(count == kRecords || count == 0) << count;
    if (count == kRecords) expect_old_or_packed_table();
    const IndexContents ix = read_index(dir_ / "T.NTX");
    ASSERT_TRUE(ix.recnos.size() == kRecords || ix.recnos.empty());
  }
  EXPECT_TRUE(finished);
}

// An index build's own writes happen inside the index file's code: the child is stopped
// there by a file size limit, which ends it (or fails the write) at every page boundary
// and inside pages.
TEST_F(CrashTest, IndexBuildStoppedAtEveryWrite) {
  const auto old_contents = read_index(dir_ / "T.NTX");
  IndexContents built;
  std::uintmax_t new_size = 0;
  {
    testing::TempDir other;
    std::filesystem::copy_file(dir_ / "T.DBF", other / "T.DBF");
    RecordStore store(other.path());
    store.open_table("T.DBF");
    store.build_index("NAME", "T.NTX");
    store.close_all();
    built = read_index(other / "T.NTX");
    new_size = std::filesystem::file_size(other / "T.NTX");
  }
  bool finished = false;
  for (std::uint64_t limit = 0; !finished && limit <= 4 * new_size + 4096; limit += 512) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    restore();
    const int code = in_child([&] {
      RecordStore store(dir_.path());
      store.open_table("T.DBF");
      signal(SIGXFSZ, SIG_DFL);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      const rlimit size{limit, limit};
      setrlimit(RLIMIT_FSIZE, &size);
      store.build_index("NAME", "T.NTX");
    });
    ASSERT_TRUE(code == kFinished || code == kRefused || code == 128 + SIGXFSZ) << code;
    finished = code == kFinished;
    const IndexContents ix = read_index(dir_ / "T.NTX");
    if (ix.expression == "COMMON") {
      EXPECT_EQ(ix.recnos, old_contents.recnos);
    } else {
      EXPECT_EQ(ix.expression, "NAME");
      EXPECT_EQ(ix.recnos, built.recnos);
    }
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(read_index(dir_ / "T.NTX").expression, "NAME");
}

TEST_F(CrashTest, SecondProgramOnTheFolderIsRefused) {
  RecordStore first(dir_.path());
  first.open_table("T.DBF");
  // Another process.
  EXPECT_EQ(in_child([&] {
              RecordStore second(dir_.path());
              second.open_table("T.DBF");
            }),
            kRefused);
  // Another store in this process, with the failure it reports.
  {
    RecordStore second(dir_.path());
    Status status;
    EXPECT_EQ(test::failure_of([&] { second.open_table("t.dbf"); }, &status), FailKind::kInUse);
    EXPECT_EQ(status.file, "t.dbf");
    EXPECT_EQ(status.operation, "open table");
    EXPECT_TRUE(status.retryable());
  }
  // The lock outlives a pack's rename and a close and reopen.
  first.pack();
  first.close_all();
  first.open_table("T.DBF");
  EXPECT_EQ(in_child([&] {
              RecordStore second(dir_.path());
              second.open_table("T.DBF");
            }),
            kRefused);
}

TEST_F(CrashTest, LockEndsWithTheStore) {
  {
    RecordStore first(dir_.path());
    first.open_table("T.DBF");
  }
  EXPECT_EQ(in_child([&] {
              RecordStore second(dir_.path());
              second.open_table("T.DBF");
            }),
            kFinished);
}

}  // namespace
}  // namespace kd
