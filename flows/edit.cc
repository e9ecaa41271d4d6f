#include "flows/edit.h"

#include <array>
#include <string>

#include "data/rebuild.h"
#include "data/tables.h"
#include "flows/flows.h"
#include "platform/terminal/keys.h"
#include "screen/field_get.h"
#include "screen/menus.h"
#include "screen/pick_list.h"
#include "screen/session.h"

namespace kd {
namespace {

struct EditItem {
  std::string_view text;
  std::string_view criteria;
  std::string_view index;
};

// Items 1 to 4; item 5 is "<ESCAPE>".
constexpr std::array<EditItem, 4> kItems = {{
    {"Last Name            ", "EDIT LAST NAME ->", kLastNameIndex},
    {"First Name           ", "EDIT FIRST NAME ->", kFirstNameIndex},
    {"Company Name         ", "EDIT COMPANY NAME ->", kCompanyIndex},
    {"Key Word             ", "EDIT KEY WORD ->", kKeywordIndex},
}};
constexpr std::string_view kEscapeItem = "<ESCAPE>             ";

// The pick list's frame.
constexpr int kPickTop = 4;
constexpr int kPickLeft = 16;
constexpr int kPickBottom = 20;
constexpr int kPickRight = 64;

// The form from where the seek left the address table, until Esc; then the after-edit
// rebuild on `company_key`. Changes reach the record field by field as the read stores
// them, so a record left with PgDn or PgUp keeps what was typed into it.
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
  while (!store.eof()) {
    for (const NameFormField& f : kNameFormFields) t.get(f.row, f.col, field_get(store, f.name));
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
  t.set_cursor(false);
  after_edit_rebuild(s, company_key);
  // The cursor stays off until the edit menu turns it on.
  t.set_century(true);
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
  LookupFlow f;
  f.OPTIONS_2 = 5;
  f.PICK = 0;
  while (f.PICK != 5) {
    for (std::size_t i = 0; i < kItems.size(); ++i) f.OPT_2[i] = kItems[i].text;
    f.OPT_2[4] = kEscapeItem;
    f.OPTIONS_2 = 5;
    f.THISTITLE_ = "    EDIT NAMES BY...";
    MENU_2(s, f.OPTIONS_2, f.THISTITLE_, f.OPT_2, f.PICK);
    if (f.PICK >= 1 && f.PICK <= 3) {
      const EditItem& item = kItems[static_cast<std::size_t>(f.PICK - 1)];
      f.CRITERIA = item.criteria;
      s.store.set_indexes({std::string(item.index)});
      s.store.go_top();
      KD_EDIT2(s, f);
    } else if (f.PICK == 4) {
      f.CRITERIA = kItems[3].criteria;
      s.store.select(Area::kA);
      s.store.set_indexes({std::string(kKeywordIndex)});
      s.store.go_top();
      KD_KEY3(s, f);
    } else if (f.PICK == 5) {
      break;
    }
    s.store.select(Area::kB);
  }
  s.term.clear();
}

void KD_EDIT2(Session& s, LookupFlow& f) {
  if (!ask_search_text(s, kEditNamePrompt, f.CRITERIA, f.MEDIT)) return;
  KD_EDIT3(s, f.MEDIT);
  s.term.set_colour("");
  s.term.clear();
}

void KD_KEY3(Session& s, LookupFlow& f) {
  if (!ask_search_text(s, kLookUpPrompt, f.CRITERIA, f.MEDIT)) return;
  s.XCOMMON = 0;
  f.EXPR = kPickRowExpression;
  (void)SKROL(s, f.EXPR, kPickTop, kPickLeft, kPickBottom, kPickRight, f.MEDIT);
  if (s.XCOMMON != 0) {
    s.store.select(Area::kB);
    s.store.set_indexes({std::string(kLinkIndex)});
    s.store.go_top();
    KD_EDIT4(s, f.MEDIT);
  }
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
