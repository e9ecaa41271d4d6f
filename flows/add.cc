#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "data/rebuild.h"
#include "data/recovery.h"
#include "flows/flows.h"
#include "platform/terminal/keys.h"
#include "screen/field_get.h"
#include "screen/message_box.h"
#include "screen/name_form.h"
#include "screen/session.h"

// KD_ADD1: the new-name form. A blank record is appended, numbered and dated at once and
// edited in place; PgUp and PgDn move the same form through the table in record order, so
// older entries can be corrected on the way. Esc asks whether to keep the new entry: Y
// runs the after-add rebuild, N marks the new (last) record and discards it. The new
// record is on disk, counted, before the form opens, and every change is written through
// to the table as soon as a GET stores it, whatever the answer. When the terminal goes
// away while the form or its question is up, the flow ends as leaving it would: the
// after-add rebuild, or the discard when nothing was typed into the new record.
namespace kd {
namespace {

// The field values are black on white, pending and under edit alike: every colour string
// of the form names "N/W" as its enhanced colour.
constexpr NameFormStyle kNewNameStyle = {"R/W", "N/W,N/W", "R/W,N/W", kNewNameEscapeLine};

constexpr std::string_view kSaveQuestion = "Do You Want To Save The New Entry?  Y/N ";

// Gives the just-appended record its link number (the previous record's plus one, 1 for
// the first) and today's date. Leaves the new record current.
void number_and_date(Session& s) {
  RecordStore& store = s.store;
  if (store.recno() == 1) {
    store.replace("COMMON", 1.0);
  } else {
    store.skip(-1);
    const double CN = store.number("COMMON");
    store.skip(1);
    store.replace("COMMON", CN + 1);
  }
  store.replace_date("UPDATED", date_to_dbf(s.term.time().now().date));
}

// PgDn ran past the last record: the hint lines give way to the notice until a key comes,
// and the form goes back to the last record.
void end_of_file_notice(Session& s) {
  Terminal& t = s.term;
  show_end_of_file(s, kNewNameStyle);
  s.store.skip(-1);
  t.set_cursor(false);
  t.set_colour("N/N,N/N");  // an echoed key stays invisible
  t.pause();
  restore_footer(s, kNewNameStyle);
  t.set_colour("GR/W,N/W");
  t.set_cursor(true);
}

// The save question (default Y); N marks the new record, the table's last, deleted.
void ask_to_save(Session& s) {
  Terminal& t = s.term;
  std::string ANSWER = "Y";
  message_panel(s, {7, 17, 9, 62}, "W+/B", {6, 16, 8, 59}, {6, 15, 8, 60});
  t.set_colour("GR+/B,G+/N");
  t.say_get(7, 17, kSaveQuestion, std::make_unique<TextVar>(ANSWER), "Y");
  t.read();
  t.clear_gets();
  if (ANSWER == "N" || ANSWER == "n") {
    s.store.go_bottom();
    s.store.mark_deleted();
  }
}

// The form loop, from the new record until the save question is answered.
void edit_until_answered(Session& s) {
  Terminal& t = s.term;
  RecordStore& store = s.store;
  while (!store.eof()) {
    for (const NameFormField& f : kNameFormFields) {
      t.get(f.row, f.col, field_get(store, f.name), "", f.room);
    }
    t.set_colour("N/W");
    show_record_counter(s);
    t.read();
    t.clear_gets();
    const int key = t.last_key();
    if (key == key::kPgDn) {
      store.skip(1);
    } else if (key == key::kPgUp) {
      store.skip(-1);
    } else if (key == key::kEsc) {
      ask_to_save(s);
      break;
    }
    if (store.eof()) end_of_file_notice(s);
  }
}

}  // namespace

void KD_ADD1(Session& s) {
  Terminal& t = s.term;
  RecordStore& store = s.store;
  store.set_hide_deleted(false);
  t.set_century(false);
  store.close_indexes();  // record order: the new record enters no index until the rebuild
  t.set_colour("N/N");
  t.clear();
  draw_name_form(s, kNewNameStyle);
  t.set_colour("B/W,N/W");

  store.append_blank_through();
  const std::uint32_t new_recno = store.recno();
  store.set_write_through(true);
  number_and_date(s);

  // The terminal went away: the flow ends as Esc and Y would, or as N would when nothing
  // was typed into the new record.
  std::exception_ptr ending;
  try {
    edit_until_answered(s);
  } catch (const TerminalGone&) {
    ending = std::current_exception();
    if (untouched_new_record(store, new_recno)) store.mark_deleted();
  }
  store.set_write_through(false);

  if (!store.deleted()) {
    after_add_rebuild(s);
  } else {
    discard_new_entry(s);
  }
  store.set_hide_deleted(true);
  t.set_century(true);
  if (ending) std::rethrow_exception(ending);
}

}  // namespace kd
