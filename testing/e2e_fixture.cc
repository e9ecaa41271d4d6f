/*
 * Supports end-to-end tests that drive the built program inside tmux. SetUp checks for tmux and
 * for both programs; kdtool writes a sample book into the test's directory; the program is started
 * there. Helpers then read the address table back or steer the menus. back_to_main_menu and quit
 * press menu digits, so they expect a session that start_at_main_menu has already brought to the
 * menus.
 */
#include "testing/e2e_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/record_store/record_store.h"

namespace kd::testing {
namespace {

// The programs of this build, named by the build (see testing/CMakeLists.txt).
const std::filesystem::path kKardolin = KD_KARDOLIN;
const std::filesystem::path kKdtool = KD_KDTOOL;

}  // namespace

const std::filesystem::path& E2eTest::kardolin_program() { return kKardolin; }
const std::filesystem::path& E2eTest::kdtool_program() { return kKdtool; }

void E2eTest::SetUp() {
  // The test is skipped rather than failed when tmux is missing; a missing program, though, fails
  // it.
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(std::filesystem::exists(kKardolin)) << kKardolin;
  ASSERT_TRUE(std::filesystem::exists(kKdtool)) << kKdtool;
}

void E2eTest::write_sample_book(int entries, int seed) const {
  const std::string cmd = kKdtool.string() + " sample " + dir_.path().string() + " --n " +
                          std::to_string(entries) + " --seed " + std::to_string(seed) +
                          " >/dev/null 2>&1";
  // The tool's output is discarded; only a zero exit status counts as success.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

bool E2eTest::set_up_sample_book(int entries, int seed) {
  // SetUp is run here so that a skip or failure stops the book from being written. The return
  // value tells the caller whether to go on.
  E2eTest::SetUp();
  if (IsSkipped() || HasFailure()) return false;
  write_sample_book(entries, seed);
  return !HasFailure();
}

std::vector<E2eTest::BookEntry> E2eTest::address_entries() const {
  // Opens a separate store on the test directory in work area B and reads records 1 up to the
  // record count, one by one.
  RecordStore store(dir_.path());
  store.select(Area::kB);
  store.open_table("KD_DATA.DAT");
  std::vector<BookEntry> entries;
  for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
    store.go_to(r);
    entries.push_back({r, store.field("LASTNAME"), store.field("FIRSTNAME")});
  }
  return entries;
}

std::unique_ptr<TmuxSession> E2eTest::start_kardolin() const {
  TmuxOptions options;
  options.working_dir = dir_.path();
  return std::make_unique<TmuxSession>(std::vector<std::string>{kKardolin.string()}, options);
}

std::unique_ptr<TmuxSession> E2eTest::start_at_main_menu() const {
  auto t = start_kardolin();
  // The opening screen must appear first; the "x" that follows moves on from it to the main menu.
  EXPECT_TRUE(t->wait_for_text("Lem Tarrowby")) << t->dump();
  t->send_keys({"x"});
  EXPECT_TRUE(t->wait_for_text("Kardolin Address Manager")) << t->dump();
  return t;
}

void E2eTest::back_to_main_menu(const TmuxSession& t) const {
  t.send_keys({"5"});
  ASSERT_TRUE(t.wait_for_text("Kardolin Address Manager")) << t.dump();
}

void E2eTest::quit(const TmuxSession& t) const {
  t.send_keys({"6"});
  // The main menu's item 6 must end the program, and it must exit with status 0.
  ASSERT_TRUE(t.wait_for_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
}

}  // namespace kd::testing
