// The real program in a real terminal: kardolin runs in a tmux pane of 80x25 in a folder
// of its own; the tests type at it and read the pane back.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "testing/e2e_fixture.h"

namespace kd {
namespace {

using std::chrono::milliseconds;

class KardolinE2eTest : public testing::E2eTest {};

// Seconds since midnight of a "HH:MM:SS" text.
int seconds_of(const std::string& hms) {
  return std::stoi(hms.substr(0, 2)) * 3600 + std::stoi(hms.substr(3, 2)) * 60 +
         std::stoi(hms.substr(6, 2));
}

int local_seconds_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

TEST_F(KardolinE2eTest, StartsInAnEmptyFolderShowsTheRunningClockAndQuitsWithTheFarewell) {
  auto t = start_kardolin();
  ASSERT_TRUE(t->wait_for_text("Lem Tarrowby")) << t->dump();
  EXPECT_TRUE(t->wait_for_text("Version 1.4")) << t->dump();
  t->send_keys({"x"});
  ASSERT_TRUE(t->wait_for_text("Kardolin Address Manager / Version 1.4")) << t->dump();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "KD_DATA.DAT"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "KD_KEY.DAT"));

  const std::regex clock(R"( (\d\d:\d\d:\d\d) )");
  auto clock_text = [&]() -> std::string {
    const std::string row = t->lines()[21].substr(0, 200);
    std::smatch m;
    // Columns 33 to 42 of row 21; the row holds box characters, so match the pattern.
    return std::regex_search(row, m, clock) ? m[1].str() : std::string();
  };
  ASSERT_TRUE(t->wait_for([&](const std::vector<std::string>&) { return !clock_text().empty(); }))
      << t->dump();
  const std::string first = clock_text();
  // The clock computes the time as the PC did, from timer ticks with divisors that run a
  // little fast: it reads up to about three seconds ahead of the true local time.
  int ahead = seconds_of(first) - local_seconds_now();
  if (ahead < -43200) ahead += 86400;  // across midnight
  if (ahead > 43200) ahead -= 86400;
  EXPECT_GE(ahead, -1) << "the clock shows the local time: " << first;
  EXPECT_LE(ahead, 4) << "the clock shows the local time: " << first;
  std::this_thread::sleep_for(milliseconds(1500));
  const std::string second = clock_text();
  EXPECT_NE(first, second) << "the seconds move";

  ASSERT_NO_FATAL_FAILURE(quit(*t));
  EXPECT_FALSE(t->alternate_screen());
  // tmux scrolls a dead pane up one row for its notice: the old row 1 is now row 0.
  const auto rows = t->lines(1);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1].substr(0, 26), "Thanks For Using Kardolin!") << t->dump();
}

TEST_F(KardolinE2eTest, ATableThatCannotBeOpenedAsksRetryAndNEndsWithTheTerminalRestored) {
  std::filesystem::create_directory(dir_ / "KD_DATA.DAT");
  auto t = start_kardolin();
  ASSERT_TRUE(t->wait_for_text("Lem Tarrowby")) << t->dump();
  t->send_keys({"x"});
  ASSERT_TRUE(t->wait_for([](const std::vector<std::string>& rows) {
    return !rows.empty() && rows[0].find("Retry? (Y/N)") != std::string::npos;
  })) << t->dump();
  EXPECT_NE(t->lines()[0].find("KD_DATA.DAT"), std::string::npos) << t->dump();
  t->send_keys({"n"});
  ASSERT_TRUE(t->wait_for_exit()) << t->dump();
  EXPECT_NE(t->exit_status(), 0);
  EXPECT_FALSE(t->alternate_screen());
}

}  // namespace
}  // namespace kd
