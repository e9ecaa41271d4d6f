#pragma once

#include <array>
#include <string>
#include <string_view>

// The look-up flow: the "   LOOK UP NAMES BY..." menu, the prompt for the beginning of a
// key, then the name card, or the keyword pick list and then the name card. Also what the
// three search flows (look-up, edit, delete) share: their state, prompt, menu loop,
// keyword path and the rules of the search text.
namespace kd {

struct Session;

// The values the stages of one pass of a search flow share (menu, prompt, then card,
// form or pick list): the look-up, edit and delete flows all run on it.
struct SearchFlowState {
  int OPTIONS_2 = 5;
  std::array<std::string, 5> OPT_2;  // OPT_21 .. OPT_25
  std::string THISTITLE_;
  int PICK = 0;          // the menu's result, 1 to 5
  std::string CRITERIA;  // the prompt text of the chosen key
  std::string MEDIT;     // the search text: 31 characters, the first 30 typed
  std::string EXPR;      // the pick list's row expression
};

// A one-line search prompt: the double frame over rows 9-11, the prompt text at row 10
// and the 30-character search field one column after it.
struct SearchPrompt {
  std::string_view frame_colour;
  int frame_left;
  int frame_right;
  int criteria_col;
  std::string_view field_colour;  // standard, enhanced: the field shows in the enhanced
};
inline constexpr SearchPrompt kLookUpPrompt = {"G+/N", 11, 68, 13, "W+/N,GR+/B"};

// Clears the screen, draws the prompt, sets MEDIT to 31 blanks and reads the field (Esc
// leaves it blank). False when the text counts as empty: its first six characters are
// blanks (the screen is then cleared); the caller goes back to its menu.
bool ask_search_text(Session& s, const SearchPrompt& prompt, std::string_view CRITERIA,
                     std::string& MEDIT);

// The menu of a search flow: look-up, edit and delete differ in their title, their
// prompt texts and the steps they run; items, indexes and work areas are the same.
struct SearchMenu {
  std::string_view title;                            // THISTITLE_
  std::array<std::string_view, 4> criteria;          // CRITERIA of items 1 to 4
  void (*name_step)(Session&, SearchFlowState&);     // items 1 to 3, a name index set in B
  void (*keyword_step)(Session&, SearchFlowState&);  // item 4, "KD_KEY.NTX" set in A
};

// The menu loop until "<ESCAPE>" or Esc: each pass sets the item's one index, goes top,
// runs the item's step, and selects work area B again. Returns on a cleared screen.
void run_search_menu(Session& s, const SearchMenu& menu);

// The keyword path after the prompt: the pick list from the typed text; after a pick,
// work area B is set to "KD_COMM.NTX" at its top and true is returned (XCOMMON holds the
// picked link number). False on Esc or no match.
bool pick_keyword(Session& s, SearchFlowState& f);

// True when the first six characters of the search text are blanks.
bool search_text_is_empty(std::string_view MEDIT);

// The text as every search seeks it, in the name indexes and in the keyword pick list:
// trailing blanks removed, a-z raised to A-Z. Leading blanks stay and take part in the
// comparison. The not-found boxes name it so.
std::string search_text(std::string_view MEDIT);

// KD_LOOK1: the look-up menu loop, until "<ESCAPE>" or Esc. Requires both tables open and
// work area B current; returns on a cleared screen with B current. Each pass sets the one
// index its search needs.
void KD_LOOK1(Session& s);

// KD_LOOK2: the prompt for a name key, then the name card. Requires f.CRITERIA and the
// address table current with a name index controlling.
void KD_LOOK2(Session& s, SearchFlowState& f);

// KD_KEY2: the prompt for a keyword, the pick list, and after a pick the card of the
// address entry with the picked link number. Requires f.CRITERIA and the keyword table
// current with "KD_KEY.NTX" controlling.
void KD_KEY2(Session& s, SearchFlowState& f);

}  // namespace kd
