// A failure or a power cut at any call by which the store changes a file (an index
// file's writes included) leaves every file it was replacing old or new, each readable
// and whole; a second program on the same folder is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/record_store/change_mark.h"
#include "platform/record_store/file_system.h"
#include "platform/record_store/ntx_index.h"
#include "platform/record_store/record_store.h"
#include "testing/fault_fs.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

using testing::FaultFs;
using Call = FaultFs::Call;

constexpr int kRefused = 43;  // the store reported a failure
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

// Opens an index file as it is on disk, checks its structure and walks all of it.
IndexContents read_index(const std::filesystem::path& path) {
  IndexContents out;
  std::unique_ptr<NtxIndex> ix;
  Status s = NtxIndex::open(path, "X.NTX", ix);
  EXPECT_TRUE(s.ok()) << s.message();
  if (!s.ok()) return out;
  s = ix->check();
  EXPECT_TRUE(s.ok()) << s.message();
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

std::vector<std::uint32_t> one_to(std::uint32_t n) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t r = 1; r <= n; ++r) out.push_back(r);
  return out;
}

// 400 records of T.DBF (NAME C10, COMMON N5), every third one marked; names run
// backwards so that the name order is not the record order. T.NTX on COMMON, and an
// earlier export OUT.TXT. Every run of an operation starts from these files.
class CrashTest : public ::testing::Test {
 public:
  static constexpr std::uint32_t kRecords = 400;
  static constexpr std::uint32_t kKept = kRecords - kRecords / 3;
  static constexpr std::uint32_t kAppended = 3000;

  static std::string name_of(std::uint32_t r) {
    std::string name = "n" + std::to_string(100000 - r);
    name.resize(10, ' ');
    return name;
  }

  void SetUp() override {
    {
      RecordStore store(dir_.path());
      store.create_table("T.DBF", {{"NAME", 'C', 10, 0}, {"COMMON", 'N', 5, 0}});
      store.open_table("T.DBF");
      for (std::uint32_t r = 1; r <= kRecords; ++r) {
        store.append_blank();
        store.replace("NAME", name_of(r));
        store.replace("COMMON", static_cast<double>(r));
        if (r % 3 == 0) store.mark_deleted();
      }
      store.build_index("COMMON", "T.NTX");
    }
    test::write_bytes(dir_ / "OUT.TXT", "the last export\r\n\x1A");
    for (const char* f : {"T.DBF", "T.NTX", "OUT.TXT"}) old_[f] = test::read_bytes(dir_ / f);
  }

  void restore() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove(entry.path());
    }
    for (const auto& [file, bytes] : old_) test::write_bytes(dir_ / file, bytes);
  }

  // The table is the old one (all records) or the packed one (the unmarked ones, in order).
  void expect_old_or_packed_table() {
    RecordStore store(dir_.path());
    store.open_table("T.DBF");
    const std::uint32_t count = store.reccount();
    ASSERT_TRUE(count == kRecords || count == kKept) << count;
    if (count == kRecords) {
      EXPECT_EQ(test::read_bytes(dir_ / "T.DBF"), old_["T.DBF"]);
      return;
    }
    std::uint32_t r = 0;
    for (store.go_top(); !store.eof(); store.skip()) {
      do ++r;
      while (r % 3 == 0);
      ASSERT_EQ(store.number("COMMON"), r);
      ASSERT_EQ(store.field("NAME"), name_of(r));
    }
  }

  // T.NTX is the old index, or one rebuilt on COMMON for `rebuilt` records.
  void expect_old_or_rebuilt_index(std::uint32_t rebuilt) {
    const IndexContents ix = read_index(dir_ / "T.NTX");
    EXPECT_EQ(ix.expression, "COMMON");
    EXPECT_TRUE(ix.recnos == one_to(kRecords) || ix.recnos == one_to(rebuilt)) << ix.recnos.size();
  }

  // What the store leaves in the folder besides its files and the change mark (which
  // says the change was cut off): nothing after a failure it reported (a writer that does
  // not commit removes its temporary), and after a power cut only temporaries of the
  // store's own form, which a later start clears away.
  void expect_no_strays(const testing::FaultRun& run, bool power_cut) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (old_.count(name) != 0 || name == kChangeMarkFile) continue;
      if (power_cut && run.tripped) {
        EXPECT_TRUE(is_store_temporary(name)) << name;
      } else {
        ADD_FAILURE() << "left behind: " << name;
      }
    }
  }

  testing::TempDir dir_;
  std::map<std::string, std::string> old_;
};

struct Operation {
  const char* name;
  // Works on the files in a store over `files`.
  std::function<void(RecordStore&)> run;
  // Checks the folder afterwards (the store gone), given how the run went.
  std::function<void(CrashTest&, const testing::FaultRun&)> check;
};

// Where the fault lands and what comes after it.
struct Injection {
  const char* name;
  FaultFs::Fault fault;
};

void PrintTo(const Operation& o, std::ostream* out) { *out << o.name; }
void PrintTo(const Injection& i, std::ostream* out) { *out << i.name; }

FaultFs::Fault planted(std::optional<Call> only, FaultFs::After after, int error = EIO,
                       std::optional<std::size_t> cut = std::nullopt) {
  FaultFs::Fault f;
  f.only = only;
  f.after = after;
  f.error = error;
  f.cut = cut;
  return f;
}

const Injection kInjections[] = {
    {"PowerCutAtEachCall", planted(std::nullopt, FaultFs::After::kPowerCut)},
    {"EachWriteCutShortThenPowerCut",
     planted(Call::kWrite, FaultFs::After::kPowerCut, EIO, std::size_t{1000})},
    {"EachRenameRefused", planted(Call::kRename, FaultFs::After::kRunOn)},
    {"EachSyncRefused", planted(Call::kSync, FaultFs::After::kRunOn)},
    {"DiskFullFromEachWriteOn", planted(Call::kWrite, FaultFs::After::kKeepFailing, ENOSPC)},
};

class CrashCase : public CrashTest,
                  public ::testing::WithParamInterface<std::tuple<Operation, Injection>> {
 public:
  // The operations, each on the files of the fixture.
  static std::vector<Operation> operations();
};

std::vector<Operation> CrashCase::operations() {
  return {
      {"Pack",
       [](RecordStore& store) {
         store.open_table("T.DBF");
         store.set_indexes({"T.NTX"});
         store.pack();
       },
       [](CrashTest& t, const testing::FaultRun& run) {
         t.expect_old_or_packed_table();
         t.expect_old_or_rebuilt_index(kKept);
         if (!run.tripped) {
           EXPECT_EQ(read_index(t.dir_ / "T.NTX").recnos, one_to(kKept));
         }
       }},
      {"Zap",
       [](RecordStore& store) {
         store.open_table("T.DBF");
         store.set_indexes({"T.NTX"});
         store.zap();
       },
       [](CrashTest& t, const testing::FaultRun& run) {
         {
           RecordStore store(t.dir_.path());
           store.open_table("T.DBF");
           const std::uint32_t count = store.reccount();
           ASSERT_TRUE(count == kRecords || count == 0) << count;
           if (count == kRecords) {
             EXPECT_TRUE(run.tripped);
             EXPECT_EQ(test::read_bytes(t.dir_ / "T.DBF"), t.old_["T.DBF"]);
           }
         }
         t.expect_old_or_rebuilt_index(0);
       }},
      {"BuildIndex",
       [](RecordStore& store) {
         store.open_table("T.DBF");
         store.build_index("NAME", "T.NTX");
       },
       [](CrashTest& t, const testing::FaultRun& run) {
         EXPECT_EQ(test::read_bytes(t.dir_ / "T.DBF"), t.old_["T.DBF"]);
         const IndexContents ix = read_index(t.dir_ / "T.NTX");
         if (ix.expression == "COMMON") {
           EXPECT_TRUE(run.tripped);
           EXPECT_EQ(ix.recnos, one_to(kRecords));
         } else {
           EXPECT_EQ(ix.expression, "NAME");
           std::vector<std::uint32_t> by_name = one_to(kRecords);
           std::reverse(by_name.begin(), by_name.end());
           EXPECT_EQ(ix.recnos, by_name);
         }
       }},
      {"CreateTableOverAnOldOne",
       [](RecordStore& store) {
         store.create_table("T.DBF", {{"OTHER", 'C', 3, 0}});
       },
       [](CrashTest& t, const testing::FaultRun& run) {
         RecordStore store(t.dir_.path());
         store.open_table("T.DBF");
         if (store.reccount() == 0) {
           ASSERT_EQ(store.fields().size(), 1u);
           EXPECT_EQ(store.fields()[0].name, "OTHER");
         } else {
           EXPECT_TRUE(run.tripped);
           EXPECT_EQ(test::read_bytes(t.dir_ / "T.DBF"), t.old_["T.DBF"]);
         }
       }},
      {"CopyToText",
       [](RecordStore& store) {
         store.open_table("T.DBF");
         store.copy_to_text("OUT.TXT", {"COMMON"}, {}, TextFormat::kDelimited);
       },
       [](CrashTest& t, const testing::FaultRun& run) {
         std::string all;
         for (std::uint32_t r = 1; r <= kRecords; ++r) all += std::to_string(r) + "\r\n";
         all += "\x1A";
         const std::string out = test::read_bytes(t.dir_ / "OUT.TXT");
         if (out != all) {
           EXPECT_TRUE(run.tripped);
           EXPECT_EQ(out, t.old_["OUT.TXT"]);
         }
       }},
      {"RemoveLastRecord",
       [](RecordStore& store) {
         store.open_table("T.DBF");
         store.remove_last_record();
       },
       // The other records keep their numbers and marks; the index is not touched.
       [](CrashTest& t, const testing::FaultRun& run) {
         {
           RecordStore store(t.dir_.path());
           store.open_table("T.DBF");
           const std::uint32_t count = store.reccount();
           ASSERT_TRUE(count == kRecords || count == kRecords - 1) << count;
           if (count == kRecords) {
             EXPECT_TRUE(run.tripped);
             EXPECT_EQ(test::read_bytes(t.dir_ / "T.DBF"), t.old_["T.DBF"]);
           }
           for (std::uint32_t r = 1; r <= count; ++r) {
             store.go_to(r);
             ASSERT_EQ(store.field("NAME"), name_of(r)) << r;
             ASSERT_EQ(store.deleted(), r % 3 == 0) << r;
           }
         }
         EXPECT_EQ(test::read_bytes(t.dir_ / "T.NTX"), t.old_["T.NTX"]);
       }},
      {"AppendThenFlush",
       [](RecordStore& store) {
         store.open_table("T.DBF");
         for (std::uint32_t r = kRecords + 1; r <= kRecords + kAppended; ++r) {
           store.append_blank();
           store.replace("NAME", name_of(r));
           store.replace("COMMON", static_cast<double>(r));
         }
         store.flush();
       },
       // The appended records are not replaced whole: whatever the header counts is on
       // disk, and no old record is lost.
       [](CrashTest& t, const testing::FaultRun& run) {
         RecordStore store(t.dir_.path());
         store.open_table("T.DBF");
         const std::uint32_t count = store.reccount();
         ASSERT_GE(count, kRecords);
         ASSERT_LE(count, kRecords + kAppended);
         if (!run.tripped) {
           EXPECT_EQ(count, kRecords + kAppended);
         }
         for (std::uint32_t r = 1; r <= count; ++r) {
           store.go_to(r);
           ASSERT_EQ(store.field("NAME"), name_of(r)) << r;
           ASSERT_EQ(store.number("COMMON"), r);
         }
       }},
  };
}

TEST_P(CrashCase, LeavesEachFileOldOrNew) {
  const Operation& operation = std::get<0>(GetParam());
  const Injection& injection = std::get<1>(GetParam());
  const bool power_cut = injection.fault.after == FaultFs::After::kPowerCut;
  const int reached = testing::for_each_fault_point(
      injection.fault,
      [&](const std::shared_ptr<FaultFs>& files) {
        restore();
        RecordStore store(dir_.path(), files);
        operation.run(store);
      },
      [&](const testing::FaultRun& run) {
        operation.check(*this, run);
        expect_no_strays(run, power_cut);
      });
  // Appends rename nothing; everything else reaches every kind of fault at least once.
  const bool renames = std::string_view(operation.name) != "AppendThenFlush";
  if (renames || injection.fault.only != Call::kRename) {
    EXPECT_GT(reached, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashCase,
                         ::testing::Combine(::testing::ValuesIn(CrashCase::operations()),
                                            ::testing::ValuesIn(kInjections)),
                         [](const ::testing::TestParamInfo<CrashCase::ParamType>& param_info) {
                           return std::string(std::get<0>(param_info.param).name) + "_" +
                                  std::get<1>(param_info.param).name;
                         });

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
