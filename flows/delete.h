#pragma once

#include <string_view>

#include "flows/lookup.h"
#include "flows/name_card.h"
#include "screen/name_form.h"

// The delete flow: the "   DELETE NAMES BY..." menu, the prompt for the beginning of a key
// (or the keyword pick list), then the deletion card: a name card on which Esc asks
// "Delete This Record? Y/N ". Y removes the entry for good (pack, renumbering, every index
// and the keyword table rebuilt); N changes nothing. Either answer ends the card.
namespace kd {

struct Session;

// The name prompt: red frame over columns 11-67, the field yellow on red.
inline constexpr SearchPrompt kDeleteNamePrompt = {"R/N", 11, 67, 13, "W+/N,GR+/R"};

// The deletion card's colours: "RECORD #", the footer and the end-of-file notice blue,
// the fixed marks and the values red.
inline constexpr NameCardStyle kDeleteCardStyle = {{"B/W", "R/W", "B/W", kCardEscapeLine}, "R/W"};

// KD_DELE2: the prompt for a name key, then the deletion card. Requires f.CRITERIA and the
// address table current with a name index controlling.
void KD_DELE2(Session& s, SearchFlowState& f);

// KD_KEY4: the prompt for a keyword, the pick list, and after a pick the deletion card of
// the entry with the picked link number. Requires f.CRITERIA and the keyword table
// current with "KD_KEY.NTX" controlling.
void KD_KEY4(Session& s, SearchFlowState& f);

// KD_DELE3: the deletion card of the first entry whose key in the current name index
// begins with search_text(MEDIT). Not found: the not-found box, one key.
void KD_DELE3(Session& s, std::string_view MEDIT);

// KD_DELE4: the deletion card of the entry whose COMMON equals s.XCOMMON in
// "KD_COMM.NTX". Not found names MEDIT, not the link number.
void KD_DELE4(Session& s, std::string_view MEDIT);

// The delete question over the card, asked for the current address record: Y (either
// case) marks it deleted and runs the after-delete rebuild; N or Esc leaves it. The
// cursor is on while the question is asked.
void ask_delete_question(Session& s);

}  // namespace kd
