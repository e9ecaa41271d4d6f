#pragma once

#include <functional>
#include <string_view>

#include "screen/name_form.h"

// The name card: one address entry on the name form, paged with PgDn and PgUp in the
// order of the controlling index, left with Esc.
namespace kd {

struct Session;

// A card's colours: the form's, and the colour its values are said in.
struct NameCardStyle {
  NameFormStyle form;
  std::string_view values;
};
inline constexpr NameCardStyle kLookUpCardStyle = {kNameCardStyle, "B/W"};

// Century off, cursor off, the screen cleared in "N/N" and the form drawn.
void open_name_card(Session& s, const NameCardStyle& style);

// Shows the card from where the seek left the address table. At end of file: the
// not-found box naming search_text(MEDIT), one key. Otherwise the paging loop: PgDn the
// next entry (past the last one the end-of-file notice, one key, the last entry again),
// PgUp the previous one (the first stays), Esc calls `on_escape` (if any) on the entry
// shown and leaves, any other key shows the same entry again. On both ways out the cursor
// and the century setting are on.
void page_name_card(Session& s, const NameCardStyle& style, std::string_view MEDIT,
                    const std::function<void(Session&)>& on_escape = {});

// KD_LOOK3: the card of the first entry whose key in the current name index begins with
// search_text(MEDIT). Requires the address table current with a name index controlling.
void KD_LOOK3(Session& s, std::string_view MEDIT);

// KD_LOOK4: the card of the entry whose COMMON equals s.XCOMMON. Requires the address
// table current with "KD_COMM.NTX" controlling. Not found names MEDIT, the text typed at
// the keyword prompt, not the link number.
void KD_LOOK4(Session& s, std::string_view MEDIT);

}  // namespace kd
