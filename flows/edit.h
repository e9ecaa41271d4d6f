#pragma once

#include <string_view>

#include "flows/lookup.h"
#include "flows/name_card.h"
#include "screen/name_form.h"

// The edit flow: the "    EDIT NAMES BY..." menu, the prompt for the beginning of a key
// (or the keyword pick list), then the edit form, on which every field of the entry is
// open for typing and the table can be paged. Leaving the form rebuilds the address
// indexes and the keyword table, whether anything changed or not.
namespace kd {

struct Session;

// The name prompt: bright magenta frame over columns 12-66, the prompt text at column 14.
inline constexpr SearchPrompt kEditNamePrompt = {"RB+/N", 12, 66, 14, "W+/N,GR+/B"};

// The edit form's colours: "RECORD #" blue, the fixed marks red, the footer blue, and
// red on white as the enhanced (and so unselected) colour in which the open fields show.
inline constexpr NameFormStyle kEditFormStyle = {"B/W", "R/W,R/W", "B/W,R/W", kEditEscapeLine};

// KD_EDIT2: the prompt for a name key, then the edit form. Requires f.CRITERIA and the
// address table current with a name index controlling.
void KD_EDIT2(Session& s, SearchFlowState& f);

// KD_KEY3: the prompt for a keyword, the pick list, and after a pick the edit form of the
// entry with the picked link number. Requires f.CRITERIA and the keyword table current
// with "KD_KEY.NTX" controlling.
void KD_KEY3(Session& s, SearchFlowState& f);

// KD_EDIT3: the edit form of the first entry whose key in the current name index begins
// with search_text(MEDIT); after Esc the after-edit rebuild with the company key
// "UPPER(COMPANY)". Not found: the not-found box, one key, nothing rebuilt.
void KD_EDIT3(Session& s, std::string_view MEDIT);

// KD_EDIT4: as KD_EDIT3 for the entry whose COMMON equals s.XCOMMON in "KD_COMM.NTX";
// the rebuild uses the full company key. Not found names MEDIT, not the link number.
void KD_EDIT4(Session& s, std::string_view MEDIT);

}  // namespace kd
