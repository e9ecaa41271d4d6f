// A rebuild that fails part-way: the rebuild that follows a deletion, with a call of the
// store's file system refused, or the power cut there, at each call in turn. The store
// hands the failure to its handler, which gives up; afterwards `kdtool reindex` brings
// every file back to what the rebuild undisturbed makes, which `kdtool check` accepts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/rebuild.h"
#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "testing/fault_fs.h"
#include "testing/temp_dir.h"
#include "testing/term.h"
#include "tests/tools/run_kdtool.h"

namespace kd {
namespace {

using testing::FaultFs;

// Enough people that the keyword table (twelve entries of 70 bytes each) passes one
// block of the table's write-behind, so that a cut can fall between its blocks.
constexpr std::uint32_t kPeople = 1300;
constexpr std::uint32_t kEntriesEach = 12;

// A book whose keyword table outgrows its address table: every record has a person, a
// company and six keywords. All files in line, then record 7 marked deleted, as the
// delete flow leaves it before its rebuild.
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
    for (std::uint32_t k = 1; k <= 6; ++k) {
      store.replace("KEY" + std::to_string(k), "KEYWORD " + std::to_string((r * k) % 23));
    }
    store.replace("COMMON", static_cast<double>(r));
  }
  store.set_hide_deleted(true);
  after_delete_rebuild(s);
  store.go_to(7);
  store.mark_deleted();
}

// The rebuild that follows the deletion, as the program runs it, on `files`.
void rebuild(const std::filesystem::path& dir, const std::shared_ptr<FaultFs>& files) {
  RecordStore store(dir, files);
  testing::Term term;
  Session s(term.terminal(), store);
  store.set_hide_deleted(true);
  store.select(Area::kA);
  store.open_table(kKeywordTable);
  store.select(Area::kB);
  store.open_table(kAddressTable);
  after_delete_rebuild(s);
}

void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to);
}

constexpr const char* kFiles[] = {"KD_DATA.DAT",  "KD_KEY.DAT",  "KD_LNAME.NTX", "KD_FNAME.NTX",
                                  "KD_CNAME.NTX", "KD_COMM.NTX", "KD_KEY.NTX"};

// The seven files' bytes, the tables' without their date of last update.
std::vector<std::string> contents(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (std::string_view file : kFiles) {
    std::ifstream in(dir / file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out.push_back(bytes.str());
    if (file.ends_with(".DAT") && out.back().size() >= 4) out.back().replace(1, 3, "   ");
  }
  return out;
}

void expect_files(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << kFiles[i];
}

struct Injection {
  const char* name;
  FaultFs::After after;
};

class RebuildBook : public ::testing::Test {
 protected:
  // The book, and the folder the rebuild makes of it undisturbed.
  static void SetUpTestSuite() {
    book_ = std::make_unique<testing::TempDir>();
    write_book(book_->path());
    rebuilt_ = std::make_unique<testing::TempDir>();
    copy_folder(book_->path(), rebuilt_->path());
    rebuild(rebuilt_->path(), std::make_shared<FaultFs>());
    in_line_ = contents(rebuilt_->path());
  }
  static void TearDownTestSuite() {
    book_.reset();
    rebuilt_.reset();
  }

  static std::unique_ptr<testing::TempDir> book_;
  static std::unique_ptr<testing::TempDir> rebuilt_;
  static std::vector<std::string> in_line_;  // the files of rebuilt_
};

std::unique_ptr<testing::TempDir> RebuildBook::book_;
std::unique_ptr<testing::TempDir> RebuildBook::rebuilt_;
std::vector<std::string> RebuildBook::in_line_;

class RebuildStopped : public RebuildBook, public ::testing::WithParamInterface<Injection> {};

TEST_F(RebuildBook, UndisturbedLeavesTheFolderInLine) {
  const test::Outcome checked = test::kdtool("check " + rebuilt_->path().string());
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(checked.out.find("(" + std::to_string(kPeople - 1) + " records, " +
                             std::to_string(kEntriesEach * (kPeople - 1)) + " keyword entries)"),
            std::string::npos)
      << checked.out;
}

TEST_P(RebuildStopped, AtEachCallThenReindexBringsTheFolderBackInLine) {
  const testing::TempDir scratch;
  const std::filesystem::path dir = scratch / "book";
  FaultFs::Fault fault;
  fault.after = GetParam().after;
  bool partial_keywords = false;
  const int reached = testing::for_each_fault_point(
      fault,
      [&](const std::shared_ptr<FaultFs>& files) {
        copy_folder(book_->path(), dir);
        rebuild(dir, files);
      },
      [&](const testing::FaultRun& run) {
        if (run.tripped) {
          std::uint32_t entries = 0;
          {
            RecordStore store(dir);
            store.open_table(kKeywordTable);
            entries = store.reccount();
          }
          partial_keywords =
              partial_keywords || (entries > 0 && entries < kEntriesEach * (kPeople - 1));
          // A refused block of appended records goes again record by record: a rebuild
          // that went on to its end leaves the folder in line.
          if (!run.failure) expect_files(contents(dir), in_line_);
        }
        const test::Outcome reindexed = test::kdtool("reindex " + dir.string());
        EXPECT_EQ(reindexed.status, 0) << reindexed.err;
        expect_files(contents(dir), in_line_);
      });
  EXPECT_GT(reached, 20) << "every call of the rebuild";
  // Some stop fell while the keyword table was being refilled, between its blocks.
  EXPECT_TRUE(partial_keywords);
}

INSTANTIATE_TEST_SUITE_P(Faults, RebuildStopped,
                         ::testing::Values(Injection{"Refused", FaultFs::After::kRunOn},
                                           Injection{"PowerCut", FaultFs::After::kPowerCut}),
                         [](const ::testing::TestParamInfo<Injection>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace kd
