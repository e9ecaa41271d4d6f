#include "flows/edit.h"

#include <exception>
#include <string>

#include "data/rebuild.h"
#include "data/tables.h"
#include "flows/flows.h"
#include "platform/terminal/keys.h"
#include "screen/field_get.h"
#include "screen/session.h"

namespace kd {
namespace {

void edit_until_escape(Session& s);

// The form from where the seek left the address table, until Esc; then the after-edit
// rebuild on `company_key`. Changes are written through to the record field by field as
// the read stores them, so a record left with PgDn or PgUp, or a crash, keeps what was
// typed into it. When the terminal goes away while the form is up, the rebuild runs as
// Esc would run it, and the ending goes on.
void edit_from_seek(Session& s, std::string_view MEDIT, std::string_view company_key) {
  Terminal& t = s.term;
  RecordStore& store = s.store;
  if (store.eof()) {
    show_name_not_found(s, search_text(MEDIT));
    t.pause();
    t.set_cursor(true);
    t.set_century(true);
    return;
  }
  store.set_write_through(true);
  std::exception_ptr ending;  // the terminal went away: the flow ends as Esc would
  try {
    edit_until_escape(s);
  } catch (const TerminalGone&) {
    ending = std::current_exception();
  }
  store.set_write_through(false);
  t.set_cursor(false);
  after_edit_rebuild(s, company_key);
  // The cursor stays off until the edit menu turns it on.
  t.set_century(true);
  if (ending) std::rethrow_exception(ending);
}

// The form loop: from the record the seek found until Esc.
void edit_until_escape(Session& s) {
  Terminal& t = s.term;
  RecordStore& store = s.store;
  while (!store.eof()) {
    for (const NameFormField& f : kNameFormFields) {
      t.get(f.row, f.col, field_get(store, f.name), "", f.room);
    }
    t.set_colour("N/W");
    show_record_counter(s);
    const int k = t.read();
    if (k == key::kEsc) break;
    if (k == key::kPgDn) {
      store.skip(1);
    } else if (k == key::kPgUp) {
      store.skip(-1);
    }
    if (store.eof()) {
      show_end_of_file(s, kEditFormStyle);
      store.skip(-1);
      t.set_cursor(false);
      t.set_colour("N/N,N/N");
      t.pause();  // only closes the notice
      restore_footer(s, kEditFormStyle);
      t.set_colour("GR/W,R/W");
      t.set_cursor(true);
    }
    t.clear_gets();
  }
}

// Century off, the screen cleared in "N/N" and the form drawn; the cursor stays as it
// is, on, to mark the field being edited.
void open_edit_form(Session& s) {
  s.term.set_century(false);
  s.term.set_colour("N/N");
  s.term.clear();
  draw_name_form(s, kEditFormStyle);
}

}  // namespace

void KD_EDIT1(Session& s) {
  run_search_menu(
      s, {"    EDIT NAMES BY...",
          {"EDIT LAST NAME ->", "EDIT FIRST NAME ->", "EDIT COMPANY NAME ->", "EDIT KEY WORD ->"},
          KD_EDIT2,
          KD_KEY3});
}

void KD_EDIT2(Session& s, SearchFlowState& f) {
  if (!ask_search_text(s, kEditNamePrompt, f.CRITERIA, f.MEDIT)) return;
  KD_EDIT3(s, f.MEDIT);
  s.term.set_colour("");
  s.term.clear();
}

void KD_KEY3(Session& s, SearchFlowState& f) {
  if (!ask_search_text(s, kLookUpPrompt, f.CRITERIA, f.MEDIT)) return;
  if (pick_keyword(s, f)) KD_EDIT4(s, f.MEDIT);
  s.term.set_colour("");
  s.term.clear();
}

void KD_EDIT3(Session& s, std::string_view MEDIT) {
  open_edit_form(s);
  s.store.seek(search_text(MEDIT));
  edit_from_seek(s, MEDIT, kCompanyOnlyKey);
}

void KD_EDIT4(Session& s, std::string_view MEDIT) {
  open_edit_form(s);
  s.store.seek(s.XCOMMON);
  edit_from_seek(s, MEDIT, kCompanyKey);
}

}  // namespace kd
