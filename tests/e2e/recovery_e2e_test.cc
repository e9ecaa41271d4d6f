// Changes cut off in the real program and the real kdtool: `kill -9` at moments drawn
// from a fixed seed during an edit, a new name and a deletion (and their notices); a
// hang-up, a termination and a closed pane with a form open; a killed `kdtool reindex`;
// and a full disk when item 3 is chosen. After each, the next start (or `kdtool
// reindex`) puts the book back in line and `kdtool check` agrees.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/record_store/change_mark.h"
#include "platform/record_store/file_io.h"
#include "platform/record_store/record_store.h"
#include "platform/record_store/temporaries.h"
#include "testing/case_names.h"
#include "testing/e2e_fixture.h"
#include "testing/text.h"
#include "tests/tools/run_kdtool.h"

namespace kd {
namespace {

namespace fs = std::filesystem;
using testing::pane_text;
using testing::TmuxSession;
using testing::trimmed;
using testing::upper;
using namespace std::chrono_literals;

class RecoveryE2eTest : public testing::E2eTest {
 protected:
  // A last name that no other entry of the folder's book shares, upper case.
  static std::string unique_last_name(const std::vector<BookEntry>& entries) {
    std::map<std::string, int> count;
    for (const auto& e : entries) ++count[upper(trimmed(e.last))];
    for (const auto& [name, n] : count) {
      if (n == 1 && name.size() >= 4) return name;
    }
    return {};
  }

  // `kdtool check` on the folder: empty when it agrees, else what it said.
  std::string check_disagrees() const {
    const test::Outcome o = test::kdtool("check " + dir_.path().string());
    return o.status == 0 ? std::string() : "exit " + std::to_string(o.status) + ": " + o.err;
  }

  // Starts the program, lets any recovery run, and quits from the main menu.
  void start_and_quit() const {
    auto t = start_kardolin();
    ASSERT_TRUE(t->wait_for_text("Lem Tarrowby", 10s)) << t->dump();
    t->send_keys({"x"});
    ASSERT_TRUE(t->wait_for_text("Kardolin Address Manager", 60s)) << t->dump();
    ASSERT_NO_FATAL_FAILURE(quit(*t));
  }

  std::uint32_t records() const {
    RecordStore store(dir_.path());
    store.set_remove_stale_temporaries(false);
    store.open_table("KD_DATA.DAT");
    return store.reccount();
  }

  // Every field of the table whose trimmed value is `text`.
  bool table_holds(std::string_view text) const {
    RecordStore store(dir_.path());
    store.set_remove_stale_temporaries(false);
    store.open_table("KD_DATA.DAT");
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      for (const FieldInfo& f : store.fields()) {
        if (trimmed(store.field(f.name)) == text) return true;
      }
    }
    return false;
  }

  // From the main menu to the edit form (item 2) or the deletion card (item 4) of the
  // entry whose last name is `last`.
  void open_entry(const TmuxSession& t, const char* item, const std::string& last) const {
    t.send_keys({item});
    t.send_keys({"1"});
    std::string lower = last;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    t.send_text(lower);
    t.send_keys({"Enter"});
  }

  // A key sent right after Escape would be read with it as one Alt key.
  static void apart_from_escape() { std::this_thread::sleep_for(100ms); }
};

// Kills at moments drawn from a fixed seed. The keys go out without waiting for the screen,
// so the kill falls anywhere from the form's opening through the typing, the questions,
// the notices and the rebuild.
TEST_F(RecoveryE2eTest, KillNineAtRandomMomentsThenTheNextStartRecoversAndCheckAgrees) {
  if (!set_up_sample_book(30000, 5)) return;
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> activity(0, 2);
  std::uniform_int_distribution<int> delay_ms(0, 500);
  // More rounds by hand: KD_RECOVERY_KILLS=300 test_e2e --gtest_filter='*KillNine*'
  const char* asked = std::getenv("KD_RECOVERY_KILLS");
  const int kKills = asked != nullptr ? std::atoi(asked) : 24;
  int recovered = 0;
  for (int round = 0; round < kKills; ++round) {
    // Whichever entry the search finds first: any change will do.
    const std::vector<BookEntry> entries = address_entries();
    const std::string last = upper(trimmed(entries[static_cast<std::size_t>(round)].last));
    const std::uint32_t before = records();
    const int what = activity(random);
    const int delay = delay_ms(random);
    SCOPED_TRACE("round " + std::to_string(round) + ": " +
                 (what == 0   ? "edit"
                  : what == 1 ? "new name"
                              : "delete") +
                 ", kill after " + std::to_string(delay) + " ms");
    {
      auto t = start_at_main_menu();
      if (what == 0) {
        open_entry(*t, "2", last);
        t->send_keys({"C-y"});
        t->send_text("Killed Co " + std::to_string(round));
        t->send_keys({"Enter", "Enter", "C-y"});
        t->send_text("Zz" + std::to_string(round));
        t->send_keys({"Enter", "Escape"});
      } else if (what == 1) {
        t->send_keys({"3"});
        t->send_text("Added " + std::to_string(round));
        t->send_keys({"Enter", "Escape"});
        apart_from_escape();
        t->send_keys({"Enter"});
      } else {
        open_entry(*t, "4", last);
        t->send_keys({"Escape"});
        apart_from_escape();
        t->send_keys({"y"});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      ASSERT_EQ(::kill(t->pane_pid(), SIGKILL), 0);
      ASSERT_TRUE(t->wait_for_exit(10s));
    }
    if (fs::exists(dir_ / std::string(kChangeMarkFile))) ++recovered;
    ASSERT_NO_FATAL_FAILURE(start_and_quit());
    EXPECT_FALSE(fs::exists(dir_ / std::string(kChangeMarkFile)));
    EXPECT_TRUE(find_store_temporaries(dir_.path()).empty());
    const std::string said = check_disagrees();
    ASSERT_TRUE(said.empty()) << said;
    const std::uint32_t after = records();
    EXPECT_GE(after + 1, before);
    EXPECT_LE(after, before + 1);
  }
  EXPECT_GT(recovered, 0) << "no kill fell inside a change";
  RecordProperty("kills", kKills);
  RecordProperty("recovered", recovered);
  std::cout << kKills << " kills, " << recovered << " of them inside a change\n";
}

// What ends the program with a form open, and where the form stands.
struct EndingCase {
  const char* what;
  int signal;  // 0: the pane is closed
  bool new_name;
  friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.what; }
};

class EndingE2eTest : public RecoveryE2eTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingE2eTest, TheFolderIsInLineAfterwardsAndTheTypedTextIsInTheTable) {
  if (!set_up_sample_book(60, 11)) return;
  const EndingCase& c = GetParam();
  const std::string typed = "Typed Before Ending";
  const std::string last = unique_last_name(address_entries());
  auto t = start_at_main_menu();
  if (c.new_name) {
    t->send_keys({"3"});
    ASSERT_TRUE(t->wait_for_text("Previous Menu <ESCAPE>")) << t->dump();
    t->send_text(typed);
    t->send_keys({"Enter", "Escape"});
    ASSERT_TRUE(t->wait_for_text("Do You Want To Save The New Entry?")) << t->dump();
  } else {
    open_entry(*t, "2", last);
    ASSERT_TRUE(t->wait_for_text("Quit Editing <ESCAPE>")) << t->dump();
    for (int i = 0; i < 5; ++i) t->send_keys({"Down"});  // CITY
    t->send_keys({"C-y"});
    t->send_text(typed);  // still under the cursor
    ASSERT_TRUE(t->wait_for_text(typed)) << t->dump();
  }
  const pid_t pid = t->pane_pid();
  if (c.signal != 0) {
    ASSERT_EQ(::kill(pid, c.signal), 0);
    ASSERT_TRUE(t->wait_for_exit(30s)) << t->dump();
    EXPECT_EQ(t->exit_status(), 1);
  } else {
    t->kill_pane();
    for (int i = 0; i < 3000 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_NE(::kill(pid, 0), 0) << "still running after its pane was closed";
  }
  EXPECT_FALSE(fs::exists(dir_ / std::string(kChangeMarkFile)));
  const std::string said = check_disagrees();
  EXPECT_TRUE(said.empty()) << said;
  EXPECT_TRUE(table_holds(typed));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndingE2eTest,
    ::testing::Values(EndingCase{"a termination with the edit form open", SIGTERM, false},
                      EndingCase{"a hang-up with the edit form open", SIGHUP, false},
                      EndingCase{"the pane closed with the edit form open", 0, false},
                      EndingCase{"a termination at the save question", SIGTERM, true},
                      EndingCase{"a hang-up at the save question", SIGHUP, true},
                      EndingCase{"the pane closed at the save question", 0, true}),
    testing::NamedByWhat());

// A `kdtool reindex` killed while it writes its temporaries: the next start, and the next
// `kdtool reindex`, remove them, but never a live writer's.
TEST_F(RecoveryE2eTest, StaleTemporariesOfAKilledReindexGoAtTheNextStartAndTheNextReindex) {
  if (!set_up_sample_book(40000, 3)) return;
  // A live writer's temporary: this test holds its lock as a writer holds its own.
  const fs::path live = dir_ / ".KD_FNAME.NTX.kdtmp-live0000";
  { std::ofstream(live) << "being written"; }
  FileHandle held(::open(live.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

  // Kills the reindex as soon as a temporary of its own shows; false when it finished first.
  auto kill_a_reindex = [&]() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string tool = KD_BINARY_DIR "/tools/kdtool";
      ::execl(tool.c_str(), tool.c_str(), "reindex", dir_.path().c_str(), nullptr);
      ::_exit(127);
    }
    auto one_of_its_own = [&]() {
      for (const StoreTemporary& s : find_store_temporaries(dir_.path())) {
        if (s.name != live.filename().string()) return true;
      }
      return false;
    };
    // Seen is not enough: the reindex may rename that temporary into place before a kill
    // lands. So it is stopped first and looked at again while it cannot move; only a
    // temporary still there then is sure to outlive the kill.
    bool caught = false;
    for (int i = 0; i < 20000 && !caught; ++i) {
      int status = 0;
      if (one_of_its_own()) {
        ::kill(pid, SIGSTOP);
        ::waitpid(pid, &status, WUNTRACED);
        if (!WIFSTOPPED(status)) return false;  // it ended before the stop
        caught = one_of_its_own();
        if (!caught) ::kill(pid, SIGCONT);
      } else {
        std::this_thread::sleep_for(100us);
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
      }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return caught;
  };
  auto stale = [&]() {
    int n = 0;
    for (const StoreTemporary& s : find_store_temporaries(dir_.path())) n += s.live ? 0 : 1;
    return n;
  };

  ASSERT_TRUE(kill_a_reindex()) << "the reindex finished before a temporary was seen";
  ASSERT_GT(stale(), 0);
  const test::Outcome check = test::kdtool("check " + dir_.path().string());
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("left by a rebuild that was cut off"), std::string::npos) << check.err;
  EXPECT_NE(check.err.find("that a running program is writing"), std::string::npos) << check.err;
  EXPECT_GT(stale(), 0) << "the check changes nothing";

  ASSERT_NO_FATAL_FAILURE(start_and_quit());
  EXPECT_EQ(stale(), 0);
  EXPECT_TRUE(fs::exists(live));

  ASSERT_TRUE(kill_a_reindex()) << "the reindex finished before a temporary was seen";
  ASSERT_GT(stale(), 0);
  EXPECT_EQ(test::kdtool("reindex " + dir_.path().string()).status, 0);
  EXPECT_EQ(stale(), 0);
  EXPECT_TRUE(fs::exists(live));
  held.reset();
  fs::remove(live);
  const std::string said = check_disagrees();
  EXPECT_TRUE(said.empty()) << said;
}

// Every file of the folder, by name, with its bytes.
std::map<std::string, std::string> folder_bytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& f : fs::directory_iterator(dir)) {
    out[f.path().filename().string()] = testing::file_bytes(f.path());
  }
  return out;
}

class DiskFullE2eTest : public RecoveryE2eTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
  }
  fs::path disk_;
  bool mounted_ = false;
};

// A full disk when item 3 is chosen: the failure line comes at once; Y after space is
// freed opens the form; N ends the program with the folder as it was, byte for byte.
TEST_P(DiskFullE2eTest, TheFailureLineComesBeforeTheForm) {
  const bool retry = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  disk_ = dir_.path();
  if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  }
  mounted_ = true;
  write_sample_book(60, 11);
  // Fills what is left of the disk.
  const fs::path filler = disk_ / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  auto t = start_at_main_menu();
  const std::map<std::string, std::string> before = folder_bytes(disk_);
  t->send_keys({"3"});
  ASSERT_TRUE(t->wait_for([](const auto& rows) {
    return rows[0].find("disk full") != std::string::npos &&
           rows[0].find("Retry? (Y/N)") != std::string::npos;
  })) << t->dump();
  EXPECT_EQ(folder_bytes(disk_), before);
  if (retry) {
    fs::remove(filler);
    t->send_keys({"y"});
    ASSERT_TRUE(t->wait_for_text("Previous Menu <ESCAPE>   Save Changes <ENTER>")) << t->dump();
    t->send_keys({"Escape", "n"});
    ASSERT_TRUE(t->wait_for_text("Kardolin Address Manager", 10s)) << t->dump();
    ASSERT_NO_FATAL_FAILURE(quit(*t));
    const std::string said = check_disagrees();
    EXPECT_TRUE(said.empty()) << said;
  } else {
    t->send_keys({"n"});
    ASSERT_TRUE(t->wait_for_exit(10s)) << t->dump();
    EXPECT_EQ(t->exit_status(), 1);
    EXPECT_EQ(folder_bytes(disk_), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, DiskFullE2eTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& answer) {
                           return answer.param ? std::string("YAfterSpaceIsFreed")
                                               : std::string("NEndsWithTheFolderUnchanged");
                         });

}  // namespace
}  // namespace kd
