// kdtool as a person runs it: its command line, its exit statuses and messages, and what
// it does to a folder.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/folder_check.h"
#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "testing/temp_dir.h"
#include "testing/text.h"
#include "tests/tools/run_kdtool.h"

namespace kd {
namespace {

using test::kdtool;
using testing::file_bytes;

// Gives the temporary folder's path as plain text, ready to be joined into a command line string.
std::string quoted_dir(const testing::TempDir& d) { return d.path().string(); }

TEST(Kdtool, HelpGoesToStandardOutput) {
  // The help text is expected even after a command name, as in "check --help", and each form must
  // print the full usage with the reindex line, not help for one command.
  for (const char* args : {"--help", "-h", "check --help"}) {
    const test::Outcome o = kdtool(args);
    EXPECT_EQ(o.status, 0) << args;
    EXPECT_NE(o.out.find("Usage: kdtool"), std::string::npos) << args;
    EXPECT_NE(o.out.find("reindex DIR"), std::string::npos) << args;
    EXPECT_EQ(o.err, "") << args;
  }
}

// Each mistake is named in a sentence, followed by where to read more.
TEST(Kdtool, AWrongCommandLineIsStatusTwoWithASentenceNamingTheMistake) {
  const testing::TempDir d;
  const std::string dir = quoted_dir(d);
  // Each case pairs a command line with the message expected after "kdtool: ". Where a folder is
  // named, it is a real one, so the only mistake is the one under test. For example, "--n --seed
  // 4" shows that a following option is not taken as the value of --n, and 10000000 is one past
  // the upper bound 9999999.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "no command given; the commands are sample, reindex, check, import, export and find"},
      {"bogus " + dir, "unknown command 'bogus'"},
      {"--bogus", "unknown option '--bogus'"},
      {"check", "check needs a folder"},
      {"sample --n 5", "sample needs a folder"},
      {"sample " + dir, "sample needs --n, the number of entries"},
      {"sample " + dir + " --n", "--n needs a value"},
      {"sample " + dir + " --n --seed 4", "--n needs a value"},
      {"sample " + dir + " --n twelve", "--n takes a whole number from 0 to 9999999, not 'twelve'"},
      {"sample " + dir + " --n -3", "--n takes a whole number from 0 to 9999999, not '-3'"},
      {"sample " + dir + " --n 10000000",
       "--n takes a whole number from 0 to 9999999, not '10000000'"},
      {"sample " + dir + " --n 5 --n 6", "--n is given more than once"},
      {"sample " + dir + " --n 5 --seed x", "--seed takes a whole number, not 'x'"},
      {"sample " + dir + " --n 5 --force=maybe", "--force takes no value"},
      {"reindex " + dir + " " + dir, "reindex takes one folder; '" + dir + "' is one too many"},
      {"check " + dir + " --n 5", "check has no option '--n'"},
      {"reindex --force " + dir, "reindex has no option '--force'"},
      {"import " + dir, "import needs at least one file to read"},
      {"import " + dir + " a.vcf --format xml",
       "--format takes auto, vcard, csv, ldif or abook, not 'xml'"},
      {"export " + dir + " --format pdf",
       "--format takes vcard, csv, ldif, abook, json or vdir, not 'pdf'"},
      {"export " + dir + " --vcard-version 2.1", "--vcard-version takes 4.0 or 3.0, not '2.1'"},
      {"export " + dir + " --output=", "--output needs a value"},
      {"find " + dir, "find needs at least one word"},
      {"find " + dir + " a --format csv", "--format takes json or vcard, not 'csv'"},
  };
  for (const auto& [args, message] : cases) {
    const test::Outcome o = kdtool(args);
    EXPECT_EQ(o.status, 2) << args;
    // The whole of standard error must match: the prefix, the sentence, a newline, then the hint
    // line.
    EXPECT_EQ(o.err, "kdtool: " + message + "\nTry 'kdtool --help'.\n") << args;
    EXPECT_EQ(o.out, "") << args;
  }
  // No bad command line may leave anything in the folder, so the mistakes must be caught before
  // the folder is touched.
  EXPECT_TRUE(std::filesystem::is_empty(d.path()));
}

TEST(Kdtool, SampleWritesABookInLine) {
  const testing::TempDir d;
  // The folder does not exist yet, so sample must create it.
  const std::filesystem::path dir = d / "book";  // created by the command
  const test::Outcome made = kdtool("sample " + dir.string() + " --n 300 --seed 7");
  ASSERT_EQ(made.status, 0) << made.err;
  // These are the table and index files a sample book is expected to lay down.
  for (std::string_view f : {kAddressTable, kKeywordTable, kLastNameIndex, kFirstNameIndex,
                             kCompanyIndex, kLinkIndex, kKeywordIndex}) {
    EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
  }
  const test::Outcome checked = kdtool("check " + dir.string());
  EXPECT_EQ(checked.status, 0) << checked.err;
  // The count that check reports must equal the --n given to sample.
  EXPECT_NE(checked.out.find("agree (300 records"), std::string::npos) << checked.out;
  EXPECT_EQ(checked.err, "");
}

TEST(Kdtool, SampleRefusesAFolderThatHoldsABookUnlessForced) {
  const testing::TempDir d;
  const std::string dir = quoted_dir(d);
  ASSERT_EQ(kdtool("sample " + dir + " --n 20").status, 0);
  // The table's bytes are kept so the refused run can be shown to leave it unchanged.
  const std::string before = file_bytes(d / kAddressTable);

  // The command line is valid here, so the status is 1 rather than 2, and the message must point
  // to --force.
  const test::Outcome refused = kdtool("sample " + dir + " --n 50");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(file_bytes(d / kAddressTable), before);

  const test::Outcome forced = kdtool("sample " + dir + " --n 50 --force");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(kdtool("check " + dir).status, 0);
}

TEST(Kdtool, CheckSaysWhatIsWrongAndReindexPutsItRight) {
  const testing::TempDir d;
  const std::string dir = quoted_dir(d);
  ASSERT_EQ(kdtool("sample " + dir + " --n 200 --seed 3").status, 0);
  std::string fifth_last_name;
  {
    RecordStore store(d.path());
    store.select(Area::kB);
    store.open_table(kAddressTable);
    store.go_to(5);
    store.mark_deleted();
    store.go_to(10);
    store.replace("KEY1", "CHESS");
    store.go_to(6);
    fifth_last_name = store.field("LASTNAME");  // record 5 once record 5 is gone
  }
  std::filesystem::remove(d / kFirstNameIndex);

  const test::Outcome found = kdtool("check " + dir);
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.out, "");
  // Each damaged file is expected to get its own "kdtool: NAME: " line on standard error.
  for (std::string_view f : {kAddressTable, kKeywordTable, kFirstNameIndex}) {
    EXPECT_NE(found.err.find("kdtool: " + std::string(f) + ": "), std::string::npos) << f << "\n"
                                                                                     << found.err;
  }
  // The report must tell the user which command repairs the damage.
  EXPECT_NE(found.err.find("kdtool reindex"), std::string::npos);

  const test::Outcome reindexed = kdtool("reindex " + dir);
  EXPECT_EQ(reindexed.status, 0) << reindexed.err;
  const test::Outcome checked = kdtool("check " + dir);
  EXPECT_EQ(checked.status, 0) << checked.err;
  // The count 199 is the 200 records minus the one marked deleted, which reindex removes.
  EXPECT_NE(checked.out.find("(199 records"), std::string::npos) << checked.out;

  RecordStore store(d.path());
  store.select(Area::kB);
  store.open_table(kAddressTable);
  store.go_to(5);
  // After the deleted record is removed, the record that was 6 is now record 5.
  EXPECT_EQ(store.field("LASTNAME"), fifth_last_name);
  // COMMON is expected to follow the record's new position, so it now holds 5.
  EXPECT_EQ(store.number("COMMON"), 5);
}

// The keyword table is rebuilt from the address table even when its file is gone entirely.
TEST(Kdtool, ReindexMakesAMissingKeywordTable) {
  const testing::TempDir d;
  const std::string dir = quoted_dir(d);
  ASSERT_EQ(kdtool("sample " + dir + " --n 40").status, 0);
  std::filesystem::remove(d / kKeywordTable);
  EXPECT_EQ(kdtool("check " + dir).status, 1);
  const test::Outcome o = kdtool("reindex " + dir);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(kdtool("check " + dir).status, 0);
}

TEST(Kdtool, AFolderWithoutABookIsAFailure) {
  const testing::TempDir d;
  // Both a missing folder and an empty existing one are covered, for both commands. The command
  // lines are valid, so the status is 1.
  for (const std::string& args :
       {"check " + (d / "nowhere").string(), "reindex " + (d / "nowhere").string(),
        "check " + quoted_dir(d), "reindex " + quoted_dir(d)}) {
    const test::Outcome o = kdtool(args);
    EXPECT_EQ(o.status, 1) << args;
    EXPECT_TRUE(o.err.starts_with("kdtool: ")) << args << "\n" << o.err;
  }
  // For an empty folder, the message names the .DAT file it looked for.
  EXPECT_NE(kdtool("check " + quoted_dir(d)).err.find(".DAT"), std::string::npos);
  // Neither command creates anything, not even the missing "nowhere" folder.
  EXPECT_TRUE(std::filesystem::is_empty(d.path()));
}

TEST(Kdtool, AFolderInUseIsRefused) {
  const testing::TempDir d;
  const std::string dir = quoted_dir(d);
  ASSERT_EQ(kdtool("sample " + dir + " --n 30").status, 0);
  const std::string before = file_bytes(d / kLastNameIndex);
  // This store stays open to the end of the test, so every kdtool run below finds the folder held.
  RecordStore running(d.path());  // holds the folder as a running program does
  running.select(Area::kB);
  running.open_table(kAddressTable);

  // Even sample with --force must respect a folder in use.
  for (const char* command : {"check ", "reindex ", "sample --force --n 5 "}) {
    const test::Outcome o = kdtool(command + dir);
    EXPECT_EQ(o.status, 1) << command;
    EXPECT_NE(o.err.find("in use"), std::string::npos) << command << "\n" << o.err;
  }
  // Both the file on disk and the open store's view must be untouched by the refused runs.
  EXPECT_EQ(file_bytes(d / kLastNameIndex), before);
  EXPECT_EQ(running.reccount(), 30u);
}

TEST(Kdtool, ATerminationSignalWaitsForTheRebuildToFinish) {
  const testing::TempDir d;
  const std::string dir = quoted_dir(d);
  // 20000 records make the rebuild long enough for the signal to land during it.
  ASSERT_EQ(kdtool("sample " + dir + " --n 20000").status, 0);
  {
    // One deleted record gives reindex something to remove, so the result shows whether the
    // rebuild ran: 20000 records with one problem, or 19999 with none.
    RecordStore store(d.path());
    store.select(Area::kB);
    store.open_table(kAddressTable);
    store.go_to(3);
    store.mark_deleted();
  }
  // The binary is started directly so that the test holds its pid and can signal it. KD_BINARY_DIR
  // comes from the build.
  const std::string program = KD_BINARY_DIR "/tools/kdtool";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("reindex"),
                             const_cast<char*>(dir.c_str()), nullptr};
  pid_t pid = 0;
  // With no file actions or attributes, the child inherits this process's descriptors and
  // environment.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // well inside the rebuild
  kill(pid, SIGTERM);
  int status = 0;
  bool ended = false;
  // The child is polled without blocking every 10 ms, for up to 120000 ms in total, so that a hung
  // kdtool fails the test instead of stalling it.
  for (int waited = 0; waited < 120'000 && !ended; waited += 10) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    // The child is killed and reaped so that no process outlives the test.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "kdtool did not end";
  }
  // The signal ends kdtool once the rebuild is over; on a fast or busy machine the rebuild
  // may even have ended before the signal came, and kdtool with it.
  const bool by_signal = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
  const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(by_signal || finished) << status;
  // Either the whole rebuild ran, or (the signal came before it began) none of it.
  RecordStore store(d.path());
  const FolderCheck c = check_folder(store);
  // A count of 20000 means the signal came before the rebuild began, so the deleted record 3 is
  // the only problem. Any partial state fails both branches.
  if (c.records == 20000) {
    ASSERT_EQ(c.problems.size(), 1u);
    EXPECT_EQ(c.problems[0], "KD_DATA.DAT: record 3 is marked deleted");
  } else {
    EXPECT_EQ(c.records, 19999u);
    EXPECT_TRUE(c.ok());
  }
}

}  // namespace
}  // namespace kd
