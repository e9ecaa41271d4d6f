// The terminal going away (a hang-up, a termination signal, the end of input) while a form
// that changes the book is open: the text under the cursor is stored as leaving the field
// would store it, the sequence that leaving the form runs brings the folder back in line
// and clears the change mark, and the ending goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "data/folder_check.h"
#include "data/tables.h"
#include "flows/delete.h"
#include "flows/edit.h"
#include "flows/flows.h"
#include "platform/record_store/change_mark.h"
#include "platform/terminal/keys.h"
#include "testing/case_names.h"
#include "testing/text.h"
#include "tests/flows/book_fixture.h"

namespace kd::flows_test {
namespace {

using testing::trimmed;

enum class Flow { kEdit, kAdd, kDelete };

struct Case {
  const char* what;
  Flow flow;
  // The keys before the terminal goes.
  std::function<void(testing::Term&)> keys;
  // The address table's last names in last-name index order afterwards.
  std::vector<std::string> by_last_name;
  // The new record's COMPANY, when one is kept.
  std::string new_company;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class EndingTest : public BookTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    add({{"LASTNAME", "Brown"}, {"FIRSTNAME", "Peter"}, {"KEY1", "chess"}});
    add({{"LASTNAME", "Carter"}, {"FIRSTNAME", "Anne"}});
    add({{"LASTNAME", "Davis"}, {"FIRSTNAME", "Mary"}});
    reindex();
    store.clear_change_mark();
  }
};

// The flow as its menu starts it, on "Brown" for the edit and the deletion.
void run_flow(Session& s, Flow flow) {
  switch (flow) {
    case Flow::kEdit:
      s.store.set_indexes({std::string(kLastNameIndex)});
      KD_EDIT3(s, "brown");
      break;
    case Flow::kAdd:
      s.store.set_hide_deleted(true);
      KD_ADD1(s);
      break;
    case Flow::kDelete:
      s.store.set_indexes({std::string(kLastNameIndex)});
      KD_DELE3(s, "brown");
      break;
  }
}

TEST_P(EndingTest, TheSequenceLeavingWouldRunPutsTheFolderInLineAndKeepsWhatWasTyped) {
  const Case& c = GetParam();
  c.keys(t);
  t.check([] { throw TerminalGone{"hang-up"}; });
  EXPECT_THROW(
      {
        try {
          run_flow(s, c.flow);
        } catch (const TerminalGone& gone) {
          EXPECT_STREQ(gone.why, "hang-up");
          throw;
        }
      },
      TerminalGone);
  EXPECT_FALSE(std::filesystem::exists(dir / std::string(kChangeMarkFile)));
  const FolderCheck check = check_folder(store);
  for (const std::string& p : check.problems) ADD_FAILURE() << p;
  store.select(Area::kB);
  store.set_indexes({std::string(kLastNameIndex)});
  std::vector<std::string> names;
  for (store.go_top(); !store.eof(); store.skip(1))
    names.push_back(trimmed(store.field("LASTNAME")));
  EXPECT_EQ(names, c.by_last_name);
  if (!c.new_company.empty()) {
    store.close_indexes();
    store.go_bottom();
    EXPECT_EQ(trimmed(store.field("COMPANY")), c.new_company);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EndingTest,
    ::testing::Values(
        Case{"a changed last name under the edit form's cursor",
             Flow::kEdit,
             [](testing::Term& term) {
               term.keys({key::kDown, key::kDown, key::kCtrlY}).type("Zeller");
             },
             {"Carter", "Davis", "Zeller"},
             ""},
        Case{"a date not valid under the edit form's cursor",
             Flow::kEdit,
             [](testing::Term& term) {
               for (int i = 0; i < 21; ++i) term.keys({key::kDown});
               term.type("13");
             },
             {"Brown", "Carter", "Davis"},
             ""},
        Case{"a company typed into the new-name form, still under the cursor",
             Flow::kAdd,
             [](testing::Term& term) { term.type("Newco"); },
             {"", "Brown", "Carter", "Davis"},
             "Newco"},
        Case{"the new-name form with nothing typed",
             Flow::kAdd,
             [](testing::Term&) {},
             {"Brown", "Carter", "Davis"},
             ""},
        Case{"the new-name form's save question",
             Flow::kAdd,
             [](testing::Term& term) {
               term.keys({key::kDown, key::kDown}).type("Able").keys({key::kEnter, key::kEsc});
             },
             {"Able", "Brown", "Carter", "Davis"},
             ""},
        Case{"the delete question",
             Flow::kDelete,
             [](testing::Term& term) { term.keys({key::kEsc}); },
             {"Brown", "Carter", "Davis"},
             ""}),
    testing::NamedByWhat());

}  // namespace
}  // namespace kd::flows_test
