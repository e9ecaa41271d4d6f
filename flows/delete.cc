/*
 * Wires the delete menu's two searches to the shared search and card helpers. A name search seeks
 * its text in the current name index. A keyword search seeks the picked link number instead. Both
 * pass ask_delete_question to page_name_card.
 */
#include "flows/delete.h"

#include <memory>
#include <string>

#include "data/rebuild.h"
#include "data/tables.h"
#include "flows/flows.h"
#include "screen/message_box.h"
#include "screen/session.h"

namespace kd {
void ask_delete_question(Session& s) {
  Terminal& t = s.term;
  // N is the default, so Enter alone keeps the record.
  std::string ANSWER = "N";
  t.set_cursor(true);
  message_panel(s, {13, 45, 15, 74}, "W+/B", {12, 44, 14, 71}, {12, 43, 14, 72});
  t.set_colour("GR+/B,G+/N ");
  t.say_get(13, 45, "Delete This Record? Y/N ", std::make_unique<TextVar>(ANSWER), "Y");
  t.read();
  t.clear_gets();
  // Any other answer, the untouched N included, leaves the record as it was.
  if (ANSWER == "Y" || ANSWER == "y") {
    // The record the card showed when Esc was pressed.
    s.store.mark_deleted();
    // The mark comes first, so the rebuild's pack removes the record.
    after_delete_rebuild(s);
  }
}

void KD_DELE1(Session& s) {
  run_search_menu(s, {"   DELETE NAMES BY...",
                      {"DELETE LAST NAME ->", "DELETE FIRST NAME ->", "DELETE COMPANY NAME ->",
                       "DELETE KEY WORD ->"},
                      KD_DELE2,
                      KD_KEY4});
}

void KD_DELE2(Session& s, SearchFlowState& f) {
  if (!ask_search_text(s, kDeleteNamePrompt, f.CRITERIA, f.MEDIT)) return;
  KD_DELE3(s, f.MEDIT);
  // Reached only after a prompt was answered; a cancelled prompt returns before the screen is
  // cleared.
  s.term.set_colour("");
  s.term.clear();
}

void KD_KEY4(Session& s, SearchFlowState& f) {
  if (!ask_search_text(s, kLookUpPrompt, f.CRITERIA, f.MEDIT)) return;
  if (pick_keyword(s, f)) KD_DELE4(s, f.MEDIT);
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
  // The search is by link number in "KD_COMM.NTX", not by the typed text.
  s.store.seek(s.XCOMMON);
  page_name_card(s, kDeleteCardStyle, MEDIT, ask_delete_question);
}

}  // namespace kd
