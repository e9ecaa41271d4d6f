// Editing and deleting in the real program on a sample address book: a city changed on
// the edit form shows on the look-up card afterwards; a deleted entry is gone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "testing/e2e_fixture.h"
#include "testing/text.h"

namespace kd {
namespace {

using testing::pane_text;
using testing::TmuxSession;
using testing::trimmed;
using testing::upper;

class EditDeleteE2eTest : public testing::E2eTest {
 protected:
  void SetUp() override {
    if (!set_up_sample_book(60, 11)) return;
    // A last name that no other entry shares, so that its search finds that entry only.
    std::map<std::string, int> count;
    std::map<std::string, std::string> first_of;
    for (const BookEntry& e : address_entries()) {
      const std::string last = trimmed(e.last);
      ++count[upper(last)];
      first_of[upper(last)] = trimmed(e.first);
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

  std::string last_;   // upper case
  std::string first_;  // as stored
};

TEST_F(EditDeleteE2eTest, EditACityThenSeeItOnTheCardThenDeleteTheEntry) {
  const std::string city = "Zanzibar Flats";
  auto t = start_at_main_menu();

  open_by_last_name(*t, "2", "EDIT NAMES BY...", "EDIT LAST NAME ->");
  ASSERT_TRUE(t->wait_for_text("Quit Editing <ESCAPE>")) << t->dump();
  ASSERT_TRUE(t->wait_for([&](const auto& rows) {
    return pane_text(rows, 4, 17, first_.size()) == first_;
  })) << first_
      << "\n"
      << t->dump();
  for (int i = 0; i < 5; ++i) t->send_keys({"Down"});
  t->send_text(city);
  t->send_keys({"C-y"});
  t->send_keys({"Enter"});
  t->send_keys({"Escape"});
  ASSERT_TRUE(t->wait_for_text("EDIT NAMES BY...", std::chrono::seconds(10))) << t->dump();
  ASSERT_NO_FATAL_FAILURE(back_to_main_menu(*t));

  open_by_last_name(*t, "1", "LOOK UP NAMES BY...", "LOOK UP LAST NAME ->");
  ASSERT_TRUE(t->wait_for_text("Previous Menu <ESCAPE>")) << t->dump();
  EXPECT_TRUE(t->wait_for([&](const auto& rows) {
    return pane_text(rows, 8, 17, city.size() + 1) == city + " " &&
           pane_text(rows, 4, 17, first_.size()) == first_;
  })) << t->dump();
  t->send_keys({"Escape"});
  ASSERT_TRUE(t->wait_for_text("LOOK UP NAMES BY...")) << t->dump();
  ASSERT_NO_FATAL_FAILURE(back_to_main_menu(*t));

  open_by_last_name(*t, "4", "DELETE NAMES BY...", "DELETE LAST NAME ->");
  ASSERT_TRUE(t->wait_for([&](const auto& rows) {
    return pane_text(rows, 8, 17, city.size()) == city;
  })) << t->dump();
  t->send_keys({"Escape"});
  ASSERT_TRUE(t->wait_for_text("Delete This Record? Y/N")) << t->dump();
  t->send_keys({"y"});
  ASSERT_TRUE(t->wait_for_text("DELETE NAMES BY...", std::chrono::seconds(10))) << t->dump();
  ASSERT_NO_FATAL_FAILURE(back_to_main_menu(*t));

  // Gone: its search now finds nothing.
  open_by_last_name(*t, "1", "LOOK UP NAMES BY...", "LOOK UP LAST NAME ->");
  ASSERT_TRUE(t->wait_for_text("There Is No Name On File Called")) << t->dump();
  EXPECT_TRUE(t->wait_for_text(last_)) << t->dump();
  t->send_keys({"x"});
  ASSERT_TRUE(t->wait_for_text("LOOK UP NAMES BY...")) << t->dump();
  ASSERT_NO_FATAL_FAILURE(back_to_main_menu(*t));
  ASSERT_NO_FATAL_FAILURE(quit(*t));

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
