// An address table whose fields are wider than their room on the name form (another
// writer's table, as the README says works): the card, the deletion card, the edit form
// and the new-name form show each value within its room, and an edit keeps every byte
// past the room that the user did not type over.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/tables.h"
#include "flows/delete.h"
#include "flows/edit.h"
#include "flows/flows.h"
#include "flows/name_card.h"
#include "platform/terminal/keys.h"
#include "screen/name_form.h"
#include "tests/flows/book_fixture.h"
#include "tests/flows/name_form_picture.h"

namespace kd::flows_test {
namespace {

// Nine bytes more than the room of each character field of the form.
constexpr int kWider = 9;

// A value that fills the field's whole width, so that every byte past the room shows if
// it is drawn: "COMPANY:abcdefghij..." cut to `width`.
std::string filling(std::string_view name, int width) {
  std::string value = std::string(name) + ":";
  for (int i = 0; static_cast<int>(value.size()) < width; ++i) {
    value += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
  }
  value.resize(static_cast<std::size_t>(width));
  return value;
}

const NameFormField& form_field(std::string_view name) {
  for (const NameFormField& f : kNameFormFields) {
    if (f.name == name) return f;
  }
  throw std::invalid_argument(std::string(name));
}

// The default layout with every field of the form that is shown as text nine bytes
// wider than its room.
std::vector<FieldInfo> wide_fields() {
  std::vector<FieldInfo> fields = default_address_fields();
  for (FieldInfo& f : fields) {
    if (f.type == 'C') f.width = form_field(f.name).room + kWider;
  }
  return fields;
}

class WideFieldsTest : public BookTest {
 protected:
  void SetUp() override {
    store.select(Area::kB);
    store.create_table(kAddressTable, wide_fields());
    store.open_table(kAddressTable);
    Values values;
    for (const FieldInfo& f : store.fields()) {
      if (f.type == 'C') values.emplace_back(f.name, filling(f.name, f.width));
    }
    values.emplace_back("UPDATED", "19940105");
    add(values);
    store.go_to(1);
    before_ = std::string(store.record_bytes());
    reindex();
  }

  // A value as its room shows it.
  static std::string shown(std::string_view name) {
    const NameFormField& f = form_field(name);
    return filling(name, f.room + kWider).substr(0, static_cast<std::size_t>(f.room));
  }
  static std::string phone(int n) {
    const std::string p = "PH" + std::to_string(n) + "_";
    return "(" + shown(p + "AREA") + ") " + shown(p + "EX") + "-" + shown(p + "NO") + "/ " +
           shown(p + "NOTE");
  }
  // The record on the form: every value within its room, the marks between them.
  static FormValues values(std::string counter) {
    return {
        {shown("COMPANY"), shown("FIRSTNAME"), shown("LASTNAME"), shown("ADDRESS1"),
         shown("ADDRESS2"), shown("CITY"), shown("STATE"), shown("ZIP1") + "-" + shown("ZIP2"),
         phone(1), phone(2), phone(3), "01/05/94"},
        {shown("KEY1"), shown("KEY2"), shown("KEY3"), shown("KEY4"), shown("KEY5"), shown("KEY6")},
        {shown("NOTE1"), shown("NOTE2"), shown("NOTE3")},
        std::move(counter),
        ""};
  }

  void expect_screen(const FormPicture& footer, std::string counter) {
    t.check([this, footer, counter] {
      EXPECT_TRUE(t.shows(0, 0, 24, 79, name_form(footer, values(counter)).text));
    });
  }

  std::string record_now() {
    store.select(Area::kB);
    store.go_to(1);
    return std::string(store.record_bytes());
  }

  std::string before_;
};

TEST_F(WideFieldsTest, EachScreenShowsTheValuesWithinTheirRooms) {
  struct Screen {
    const char* what;
    const FormPicture* footer;
    std::string counter;
    std::vector<int> keys;  // from the screen's first wait to its end
    std::function<void(Session&)> run;
  };
  const std::vector<Screen> screens = {
      {"name card",
       &kCardFooter,
       "      1/1",
       {key::kEsc},
       [](Session& ss) { KD_LOOK3(ss, "LASTNAME"); }},
      {"deletion card",
       &kCardFooter,
       "      1/1",
       {key::kEsc, 'N'},
       [](Session& ss) { KD_DELE3(ss, "LASTNAME"); }},
      {"edit form",
       &kEditFooter,
       "      1/1",
       {key::kEsc},
       [](Session& ss) { KD_EDIT3(ss, "LASTNAME"); }},
  };
  for (const Screen& sc : screens) {
    SCOPED_TRACE(sc.what);
    store.select(Area::kB);
    store.set_indexes({std::string(kLastNameIndex)});
    expect_screen(*sc.footer, sc.counter);
    for (int k : sc.keys) t.keys({k});
    ASSERT_TRUE(t.completes([&] { sc.run(s); }));
    EXPECT_EQ(record_now(), before_);
  }
  // The new-name form on the older record, reached by PgUp; the new one is discarded.
  store.select(Area::kB);
  store.close_indexes();
  t.keys({key::kPgUp});
  expect_screen(kNewNameFooter, "      1/2");
  t.keys({key::kEsc, 'N'});
  ASSERT_TRUE(t.completes([&] { KD_ADD1(s); }));
  EXPECT_EQ(record_now(), before_);
}

// Typing over one position past the room changes that byte only; a field the cursor
// passes through keeps all of its bytes.
TEST_F(WideFieldsTest, AnEditPastTheRoomChangesOnlyTheBytesTyped) {
  store.select(Area::kB);
  store.set_indexes({std::string(kLastNameIndex)});
  const NameFormField& company = form_field("COMPANY");
  t.keys({key::kEnd, key::kLeft});  // the last position but one, scrolled into the room
  t.check([&] {
    const std::string value = filling("COMPANY", company.room + kWider);
    EXPECT_EQ(
        t.row(3, 17, 17 + company.room - 1),
        value.substr(static_cast<std::size_t>(kWider), static_cast<std::size_t>(company.room)));
    EXPECT_EQ(t.cursor_col(), 17 + company.room - 2);
  });
  t.type("#");
  for (int i = 0; i < 5; ++i) t.keys({key::kDown});
  t.keys({key::kEsc});
  ASSERT_TRUE(t.completes([&] { KD_EDIT3(s, "LASTNAME"); }));

  std::string expected = before_;
  const std::size_t at = store.field_offset("COMPANY") + static_cast<std::size_t>(company.room) +
                         static_cast<std::size_t>(kWider) - 2;
  expected[at] = '#';
  EXPECT_EQ(record_now(), expected);
}

}  // namespace
}  // namespace kd::flows_test
