#include "flows/delete.h"

#include <array>
#include <memory>
#include <string>

#include "data/rebuild.h"
#include "data/tables.h"
#include "flows/flows.h"
#include "screen/menus.h"
#include "screen/message_box.h"
#include "screen/pick_list.h"
#include "screen/session.h"

namespace kd {
namespace {

struct DeleteItem {
  std::string_view text;
  std::string_view criteria;
  std::string_view index;
};

// Items 1 to 4; item 5 is "<ESCAPE>".
constexpr std::array<DeleteItem, 4> kItems = {{
    {"Last Name            ", "DELETE LAST NAME ->", kLastNameIndex},
    {"First Name           ", "DELETE FIRST NAME ->", kFirstNameIndex},
    {"Company Name         ", "DELETE COMPANY NAME ->", kCompanyIndex},
    {"Key Word             ", "DELETE KEY WORD ->", kKeywordIndex},
}};
constexpr std::string_view kEscapeItem = "<ESCAPE>             ";

// The pick list's frame.
constexpr int kPickTop = 4;
constexpr int kPickLeft = 16;
constexpr int kPickBottom = 20;
constexpr int kPickRight = 64;

}  // namespace

void ask_delete_question(Session& s) {
  Terminal& t = s.term;
  std::string ANSWER = "N";
  t.set_cursor(true);
  message_panel(s, {13, 45, 15, 74}, "W+/B", {12, 44, 14, 71}, {12, 43, 14, 72});
  t.set_colour("GR+/B,G+/N ");
  t.say_get(13, 45, "Delete This Record? Y/N ", std::make_unique<TextVar>(ANSWER), "Y");
  t.read();
  t.clear_gets();
  if (ANSWER == "Y" || ANSWER == "y") {
    // The record the card showed when Esc was pressed.
    s.store.mark_deleted();
    after_delete_rebuild(s);
  }
}

void KD_DELE1(Session& s) {
  LookupFlow f;
  f.OPTIONS_2 = 5;
  f.PICK = 0;
  while (f.PICK != 5) {
    for (std::size_t i = 0; i < kItems.size(); ++i) f.OPT_2[i] = kItems[i].text;
    f.OPT_2[4] = kEscapeItem;
    f.OPTIONS_2 = 5;
    f.THISTITLE_ = "   DELETE NAMES BY...";
    MENU_2(s, f.OPTIONS_2, f.THISTITLE_, f.OPT_2, f.PICK);
    if (f.PICK >= 1 && f.PICK <= 3) {
      const DeleteItem& item = kItems[static_cast<std::size_t>(f.PICK - 1)];
      f.CRITERIA = item.criteria;
      s.store.set_indexes({std::string(item.index)});
      s.store.go_top();
      KD_DELE2(s, f);
    } else if (f.PICK == 4) {
      f.CRITERIA = kItems[3].criteria;
      s.store.select(Area::kA);
      s.store.set_indexes({std::string(kKeywordIndex)});
      s.store.go_top();
      KD_KEY4(s, f);
    } else if (f.PICK == 5) {
      break;
    }
    s.store.select(Area::kB);
  }
  s.term.clear();
}

void KD_DELE2(Session& s, LookupFlow& f) {
  if (!ask_search_text(s, kDeleteNamePrompt, f.CRITERIA, f.MEDIT)) return;
  KD_DELE3(s, f.MEDIT);
  s.term.set_colour("");
  s.term.clear();
}

void KD_KEY4(Session& s, LookupFlow& f) {
  if (!ask_search_text(s, kLookUpPrompt, f.CRITERIA, f.MEDIT)) return;
  s.XCOMMON = 0;
  f.EXPR = kPickRowExpression;
  (void)SKROL(s, f.EXPR, kPickTop, kPickLeft, kPickBottom, kPickRight, f.MEDIT);
  if (s.XCOMMON != 0) {
    s.store.select(Area::kB);
    s.store.set_indexes({std::string(kLinkIndex)});
    s.store.go_top();
    KD_DELE4(s, f.MEDIT);
  }
  s.term.set_colour("");
  s.term.clear();
}

void KD_DELE3(Session& s, std::string_view MEDIT) {
  open_name_card(s, kDeleteCardStyle);
  s.store.seek(search_text(MEDIT));
  page_name_card(s, kDeleteCardStyle, MEDIT, ask_delete_question);
}

void KD_DELE4(Session& s, std::string_view MEDIT) {
  open_name_card(s, kDeleteCardStyle);
  s.store.seek(s.XCOMMON);
  page_name_card(s, kDeleteCardStyle, MEDIT, ask_delete_question);
}

}  // namespace kd
