// Looking names up in the real program on a sample address book: by last name through the
// card, and by keyword through the pick list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/record_store/record_store.h"
#include "testing/e2e_fixture.h"
#include "testing/text.h"

namespace kd {
namespace {

using testing::trimmed;
using testing::upper;

struct Person {
  std::string key;  // the index key: upper-case last name, then first name as stored
  std::uint32_t recno;
  std::string last;
  std::string first;
  bool operator<(const Person& o) const { return std::tie(key, recno) < std::tie(o.key, o.recno); }
};

struct Keyword {
  std::string key;  // upper-case keyword, then the display name
  std::uint32_t recno;
  std::uint32_t link;
  bool operator<(const Keyword& o) const { return std::tie(key, recno) < std::tie(o.key, o.recno); }
};

class LookupE2eTest : public testing::E2eTest {
 protected:
  void SetUp() override {
    if (!set_up_sample_book(400, 7)) return;
    // The orders the indexes must give, worked out here from the tables' records.
    for (const BookEntry& e : address_entries()) {
      people_.push_back({upper(e.last) + e.first, e.recno, e.last, e.first});
    }
    RecordStore store(dir_.path());
    store.select(Area::kA);
    store.open_table("KD_KEY.DAT");
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      keywords_.push_back({upper(store.field("KEYWORD")) + store.field("NAME"), r,
                           static_cast<std::uint32_t>(store.number("COMMON"))});
    }
    std::sort(people_.begin(), people_.end());
    std::sort(keywords_.begin(), keywords_.end());
  }

  // The card shows this person's names at their places.
  static bool card_shows(const std::vector<std::string>& rows, const Person& p) {
    return rows.size() >= 15 && testing::pane_text(rows, 5, 17, p.last.size()) == p.last &&
           testing::pane_text(rows, 4, 17, p.first.size()) == p.first;
  }

  std::vector<Person> people_;
  std::vector<Keyword> keywords_;
};

TEST_F(LookupE2eTest, ByLastNameThenByKeywordThroughThePickList) {
  // A last-name prefix typed in lower case: the first match in last-name order.
  const std::string prefix = "mi";
  auto match = std::find_if(people_.begin(), people_.end(), [&](const Person& p) {
    return p.key.compare(0, prefix.size(), upper(prefix)) == 0;
  });
  ASSERT_NE(match, people_.end());
  ASSERT_NE(match + 1, people_.end());

  auto t = start_at_main_menu();
  t->send_keys({"1"});
  ASSERT_TRUE(t->wait_for_text("LOOK UP NAMES BY...")) << t->dump();
  t->send_keys({"1"});
  ASSERT_TRUE(t->wait_for_text("LOOK UP LAST NAME ->")) << t->dump();
  t->send_text(prefix);
  t->send_keys({"Enter"});
  ASSERT_TRUE(t->wait_for([&](const auto& rows) { return card_shows(rows, *match); }))
      << match->last << ", " << match->first << "\n"
      << t->dump();
  EXPECT_TRUE(t->wait_for_text("RECORD #"));
  const std::string number = std::to_string(match->recno) + "/400";
  EXPECT_TRUE(t->wait_for_text(number)) << number << "\n" << t->dump();

  t->send_keys({"NPage"});  // the next entry in last-name order, whatever its name
  ASSERT_TRUE(t->wait_for([&](const auto& rows) { return card_shows(rows, *(match + 1)); }))
      << (match + 1)->last << "\n"
      << t->dump();

  t->send_keys({"Escape"});
  ASSERT_TRUE(t->wait_for_text("LOOK UP NAMES BY...")) << t->dump();

  // A keyword prefix: the pick list, Down, Enter: the card of that entry's record.
  ASSERT_GE(keywords_.size(), 2u);
  const std::string kw = trimmed(keywords_[keywords_.size() / 2].key.substr(0, 4));
  auto first_kw = std::find_if(keywords_.begin(), keywords_.end(), [&](const Keyword& k) {
    return k.key.compare(0, kw.size(), kw) == 0;
  });
  ASSERT_NE(first_kw + 1, keywords_.end());
  const std::uint32_t picked_link = (first_kw + 1)->link;
  const auto picked = std::find_if(people_.begin(), people_.end(),
                                   [&](const Person& p) { return p.recno == picked_link; });
  ASSERT_NE(picked, people_.end());

  t->send_keys({"4"});
  ASSERT_TRUE(t->wait_for_text("LOOK UP KEY WORD ->")) << t->dump();
  t->send_text(kw);
  t->send_keys({"Enter"});
  ASSERT_TRUE(t->wait_for_text("<ENTER> To Select")) << t->dump();
  EXPECT_TRUE(t->wait_for_text("KEYWORD")) << t->dump();
  t->send_keys({"Down"});
  t->send_keys({"Enter"});
  ASSERT_TRUE(t->wait_for([&](const auto& rows) { return card_shows(rows, *picked); }))
      << "record " << picked_link << "\n"
      << t->dump();
  EXPECT_TRUE(t->wait_for_text(std::to_string(picked_link) + "/400")) << t->dump();

  t->send_keys({"Escape"});
  ASSERT_TRUE(t->wait_for_text("LOOK UP NAMES BY...")) << t->dump();
  ASSERT_NO_FATAL_FAILURE(back_to_main_menu(*t));
  ASSERT_NO_FATAL_FAILURE(quit(*t));
}

}  // namespace
}  // namespace kd
