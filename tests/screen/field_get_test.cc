// GETs on fields of the current record, on a real table: what a read stores into the
// record, and when.
#include "screen/field_get.h"

#include <gtest/gtest.h>

#include "kit_session.h"

namespace kd {
namespace {

// Fixture: a two-field table whose record 1 holds Salem and a date, plus a blank record 2, with
// two GETs placed on record 1 before any read; the lowercase "city" is given as it stands, and the
// tests below show it reaching the CITY field.
struct FieldForm : kit_test::KitSession {
  FieldForm() {
    store.create_table("FORM.DAT", {{"CITY", 'C', 25, 0}, {"UPDATED", 'D', 8, 0}});
    store.open_table("FORM.DAT");
    store.append_blank();
    store.replace("CITY", "Salem");
    store.replace_date("UPDATED", "19940105");
    store.append_blank();
    // Record 1 is the one whose values the tests show, change and expect to find again with
    // recno() 1.
    store.go_to(1);
    // Without century the date GET reads "01/05/94"; the second colour pair gives the unselected
    // attribute checked as red on white.
    t->set_century(false);
    t->set_colour("B/W,R/W");
    t->get(8, 17, field_get(store, "city"));
    t->get(14, 17, field_get(store, "UPDATED"));
  }
};

TEST(FieldGet, ShowsTheFieldAtItsWidthAndTheDateWithoutCentury) {
  FieldForm f;
  EXPECT_EQ(f.t.row(8, 17, 41), "Salem                    ");  // CITY is 25 wide
  EXPECT_EQ(f.t.row(14, 17, 24), "01/05/94");
  EXPECT_EQ(f.t.screen().at(8, 17).attr, 0x74) << "unselected: red on white";
}

// Enter stores CITY at once, as the mid-script check shows; "0704" then overtypes month and day of
// UPDATED, keeping year 94, and PgDn ends the read with 19940704 stored.
TEST(FieldGet, AChangeIsReplacedIntoTheRecordWhenTheCursorLeavesIt) {
  FieldForm f;
  f.t.type("Dover").keys({key::kEnter});
  f.t.check([&] { EXPECT_EQ(f.store.field("CITY"), "Dover                    "); });
  f.t.type("0704").keys({key::kPgDn});
  ASSERT_TRUE(f.t.completes([&] { f.t->read(); }));
  EXPECT_EQ(f.store.date("UPDATED"), "19940704");
  EXPECT_EQ(f.store.recno(), 1u);
}

// Only the field left with Enter keeps its typing; the "12" typed into UPDATED is dropped by Esc.
TEST(FieldGet, EscGivesTheFieldUnderTheCursorBackItsValue) {
  FieldForm f;
  f.t.type("Dover").keys({key::kEnter});  // stored
  f.t.type("12").keys({key::kEsc});       // not stored
  ASSERT_TRUE(f.t.completes([&] { f.t->read(); }));
  EXPECT_EQ(f.store.field("CITY"), "Dover                    ");
  EXPECT_EQ(f.store.date("UPDATED"), "19940105");
}

}  // namespace
}  // namespace kd
