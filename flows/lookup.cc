/*
 * Runs the search menus that the look-up, edit and delete flows share. run_search_menu fills the
 * five items, calls MENU_2, sets the chosen key's one index, goes to the top and hands the shared
 * SearchFlowState to the item's step. For item 4 it first selects work area A; after every pass it
 * selects area B again. The look-up steps ask for the text with ask_search_text, then either show
 * the card at once or go through pick_keyword, whose SKROL pick leaves a link number in XCOMMON
 * and moves B to the link index for the card's seek.
 */
#include "flows/lookup.h"

#include <memory>
#include <string>

#include "data/tables.h"
#include "flows/name_card.h"
#include "screen/menus.h"
#include "screen/pick_list.h"
#include "screen/session.h"

namespace kd {
namespace {

struct SearchItem {
  std::string_view text;
  std::string_view index;
};

// Items 1 to 4 of every search menu; item 5 is "<ESCAPE>".
constexpr std::array<SearchItem, 4> kItems = {{
    {"Last Name            ", kLastNameIndex},
    {"First Name           ", kFirstNameIndex},
    {"Company Name         ", kCompanyIndex},
    {"Key Word             ", kKeywordIndex},
}};
// Padded to the same 21-character width as the four items above.
constexpr std::string_view kEscapeItem = "<ESCAPE>             ";

// The field's picture has 30 X's while MEDIT holds 31 characters, so the last one always stays
// blank.
constexpr int kSearchWidth = 30;  // the typed part of MEDIT
constexpr std::size_t kMeditLength = 31;

// The pick list's frame.
constexpr int kPickTop = 4;
constexpr int kPickLeft = 16;
constexpr int kPickBottom = 20;
constexpr int kPickRight = 64;

}  // namespace

// Only the first six characters count: six blanks followed by "SMITH" is empty, "     A" is not,
// and a text shorter than six is never empty.
bool search_text_is_empty(std::string_view MEDIT) {
  return MEDIT.size() >= 6 && MEDIT.substr(0, 6) == "      ";
}

// For example, "smith" followed by blanks gives "SMITH", and an all-blank text gives "".
std::string search_text(std::string_view MEDIT) {
  const std::size_t end = MEDIT.find_last_not_of(' ');
  std::string out(end == std::string_view::npos ? std::string_view{} : MEDIT.substr(0, end + 1));
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool ask_search_text(Session& s, const SearchPrompt& prompt, std::string_view CRITERIA,
                     std::string& MEDIT) {
  Terminal& t = s.term;
  t.clear();
  t.set_colour(prompt.frame_colour);
  t.box(9, prompt.frame_left, 11, prompt.frame_right, BoxStyle::kDouble);
  t.set_colour(prompt.field_colour);
  // Blanked before every read, so the text of an earlier search never shows as the field's
  // starting value.
  MEDIT.assign(kMeditLength, ' ');
  t.say_get(10, prompt.criteria_col, CRITERIA, std::make_unique<TextVar>(MEDIT),
            std::string(kSearchWidth, 'X'));
  t.read();
  if (search_text_is_empty(MEDIT)) {
    t.clear();
    return false;
  }
  return true;
}

void run_search_menu(Session& s, const SearchMenu& menu) {
  SearchFlowState f;
  f.OPTIONS_2 = 5;
  f.PICK = 0;
  while (f.PICK != 5) {
    // The items, count and title are set again before each MENU_2 call, so nothing left from an
    // earlier pass carries over.
    for (std::size_t i = 0; i < kItems.size(); ++i) f.OPT_2[i] = kItems[i].text;
    f.OPT_2[4] = kEscapeItem;
    f.OPTIONS_2 = 5;
    f.THISTITLE_ = menu.title;
    MENU_2(s, f.OPTIONS_2, f.THISTITLE_, f.OPT_2, f.PICK);
    if (f.PICK >= 1 && f.PICK <= 4) {
      const std::size_t item = static_cast<std::size_t>(f.PICK - 1);
      f.CRITERIA = menu.criteria[item];
      // The keyword index belongs to the keyword table in area A, so A must be current before
      // set_indexes; the name items set their index on B.
      if (f.PICK == 4) s.store.select(Area::kA);
      s.store.set_indexes({std::string(kItems[item].index)});
      s.store.go_top();
      (f.PICK == 4 ? menu.keyword_step : menu.name_step)(s, f);
    } else if (f.PICK == 5) {
      break;
    }
    // Reached after every step and after any PICK outside 1 to 5, so each pass starts with B
    // current.
    s.store.select(Area::kB);
  }
  s.term.clear();
}

bool pick_keyword(Session& s, SearchFlowState& f) {
  // Zeroed first, because SKROL's return is ignored and a pick is known only by XCOMMON becoming
  // non-zero.
  s.XCOMMON = 0;
  f.EXPR = kPickRowExpression;
  (void)SKROL(s, f.EXPR, kPickTop, kPickLeft, kPickBottom, kPickRight, search_text(f.MEDIT));
  if (s.XCOMMON == 0) return false;
  // KD_LOOK4 seeks XCOMMON, so B must be current with the link index at its top.
  s.store.select(Area::kB);
  s.store.set_indexes({std::string(kLinkIndex)});
  s.store.go_top();
  return true;
}

void KD_LOOK1(Session& s) {
  run_search_menu(s, {"   LOOK UP NAMES BY...",
                      {"LOOK UP LAST NAME ->", "LOOK UP FIRST NAME ->", "LOOK UP COMPANY NAME ->",
                       "LOOK UP KEY WORD ->"},
                      KD_LOOK2,
                      KD_KEY2});
}

void KD_LOOK2(Session& s, SearchFlowState& f) {
  if (!ask_search_text(s, kLookUpPrompt, f.CRITERIA, f.MEDIT)) return;
  KD_LOOK3(s, f.MEDIT);
  s.term.set_colour("");
  s.term.clear();
}

void KD_KEY2(Session& s, SearchFlowState& f) {
  if (!ask_search_text(s, kLookUpPrompt, f.CRITERIA, f.MEDIT)) return;
  if (pick_keyword(s, f)) KD_LOOK4(s, f.MEDIT);
  s.term.set_colour("");
  s.term.clear();
}

}  // namespace kd
