// Editing and deleting in the real program on a sample address book: a city changed on
// the edit form shows on the look-up card afterwards; a deleted entry is gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace kd {
namespace {

using testing::TmuxOptions;
using testing::TmuxSession;

const std::string kKardolin = std::string(KD_BINARY_DIR) + "/app/kardolin";
const std::string kKdtool = std::string(KD_BINARY_DIR) + "/tools/kdtool";

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The text of a pane row from column `col`, as many characters as `value` has.
std::string at(const std::vector<std::string>& rows, int row, int col, std::size_t n) {
  if (rows.size() <= static_cast<std::size_t>(row)) return {};
  const std::vector<std::string> chars = testing::utf8_chars(rows[static_cast<std::size_t>(row)]);
  std::string text;
  for (std::size_t c = static_cast<std::size_t>(col); c < chars.size() && text.size() < n; ++c) {
    text += chars[c];
  }
  return text;
}

class EditDeleteE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    const std::string cmd =
        kKdtool + " sample " + dir_.path().string() + " --n 60 --seed 11 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // A last name that no other entry shares, so that its search finds that entry only.
    RecordStore store(dir_.path());
    store.select(Area::kB);
    store.open_table("KD_DATA.DAT");
    std::map<std::string, int> count;
    std::map<std::string, std::string> first_of;
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      const std::string last = trimmed(store.field("LASTNAME"));
      ++count[upper(last)];
      first_of[upper(last)] = trimmed(store.field("FIRSTNAME"));
    }
    for (const auto& [key, n] : count) {
      if (n == 1 && key.size() >= 4) {
        last_ = key;
        first_ = first_of[key];
        break;
      }
    }
    ASSERT_FALSE(last_.empty());
  }

  std::unique_ptr<TmuxSession> start() {
    TmuxOptions options;
    options.working_dir = dir_.path();
    auto t = std::make_unique<TmuxSession>(std::vector<std::string>{kKardolin}, options);
    EXPECT_TRUE(t->wait_for_text("Lem Tarrowby")) << t->dump();
    t->send_keys({"x"});
    EXPECT_TRUE(t->wait_for_text("Kardolin Address Manager")) << t->dump();
    return t;
  }

  // From the main menu: item `menu`, then item 1 (last name), the name typed in lower
  // case; waits for the prompt and then for the entry's first name at its place.
  void open_by_last_name(TmuxSession& t, const char* menu, std::string_view title,
                         std::string_view prompt) {
    t.send_keys({menu});
    ASSERT_TRUE(t.wait_for_text(title)) << t.dump();
    t.send_keys({"1"});
    ASSERT_TRUE(t.wait_for_text(prompt)) << t.dump();
    std::string lower = last_;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    t.send_text(lower);
    t.send_keys({"Enter"});
  }

  testing::TempDir dir_;
  std::string last_;   // upper case
  std::string first_;  // as stored
};

TEST_F(EditDeleteE2eTest, EditACityThenSeeItOnTheCardThenDeleteTheEntry) {
  const std::string city = "Zanzibar Flats";
  auto t = start();

  open_by_last_name(*t, "2", "EDIT NAMES BY...", "EDIT LAST NAME ->");
  ASSERT_TRUE(t->wait_for_text("Quit Editing <ESCAPE>")) << t->dump();
  ASSERT_TRUE(t->wait_for([&](const auto& rows) {
    return at(rows, 4, 17, first_.size()) == first_;
  })) << first_
      << "\n"
      << t->dump();
  for (int i = 0; i < 5; ++i) t->send_keys({"Down"});
  t->send_text(city);
  t->send_keys({"C-y"});
  t->send_keys({"Enter"});
  t->send_keys({"Escape"});
  ASSERT_TRUE(t->wait_for_text("EDIT NAMES BY...", std::chrono::seconds(10))) << t->dump();
  t->send_keys({"5"});
  ASSERT_TRUE(t->wait_for_text("Kardolin Address Manager")) << t->dump();

  open_by_last_name(*t, "1", "LOOK UP NAMES BY...", "LOOK UP LAST NAME ->");
  ASSERT_TRUE(t->wait_for_text("Previous Menu <ESCAPE>")) << t->dump();
  EXPECT_TRUE(t->wait_for([&](const auto& rows) {
    return at(rows, 8, 17, city.size() + 1) == city + " " &&
           at(rows, 4, 17, first_.size()) == first_;
  })) << t->dump();
  t->send_keys({"Escape"});
  ASSERT_TRUE(t->wait_for_text("LOOK UP NAMES BY...")) << t->dump();
  t->send_keys({"5"});
  ASSERT_TRUE(t->wait_for_text("Kardolin Address Manager")) << t->dump();

  open_by_last_name(*t, "4", "DELETE NAMES BY...", "DELETE LAST NAME ->");
  ASSERT_TRUE(t->wait_for([&](const auto& rows) { return at(rows, 8, 17, city.size()) == city; }))
      << t->dump();
  t->send_keys({"Escape"});
  ASSERT_TRUE(t->wait_for_text("Delete This Record? Y/N")) << t->dump();
  t->send_keys({"y"});
  ASSERT_TRUE(t->wait_for_text("DELETE NAMES BY...", std::chrono::seconds(10))) << t->dump();
  t->send_keys({"5"});
  ASSERT_TRUE(t->wait_for_text("Kardolin Address Manager")) << t->dump();

  // Gone: its search now finds nothing.
  open_by_last_name(*t, "1", "LOOK UP NAMES BY...", "LOOK UP LAST NAME ->");
  ASSERT_TRUE(t->wait_for_text("There Is No Name On File Called")) << t->dump();
  EXPECT_TRUE(t->wait_for_text(last_)) << t->dump();
  t->send_keys({"x"});
  ASSERT_TRUE(t->wait_for_text("LOOK UP NAMES BY...")) << t->dump();
  t->send_keys({"5"});
  ASSERT_TRUE(t->wait_for_text("Kardolin Address Manager")) << t->dump();
  t->send_keys({"6"});
  ASSERT_TRUE(t->wait_for_exit()) << t->dump();
  EXPECT_EQ(t->exit_status(), 0);

  RecordStore store(dir_.path());
  store.select(Area::kB);
  store.open_table("KD_DATA.DAT");
  EXPECT_EQ(store.reccount(), 59u);
  for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
    store.go_to(r);
    EXPECT_NE(upper(trimmed(store.field("LASTNAME"))), last_);
    EXPECT_EQ(store.number("COMMON"), r);
  }
}

}  // namespace
}  // namespace kd
