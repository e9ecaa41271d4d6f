#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/record_store/record_store.h"

// The scrolling pick list: a framed window onto the keyword index that holds only record
// numbers and moves the table's record pointer to paint its rows.
namespace kd {

struct Session;

// SKROL(EXPR, START_ROW, START_COL, END_ROW, END_COL): the pick list over the controlling
// index of the current work area, opened at the first entry whose key begins with
// `sought`. The caller prepares the text as its search seeks it (for the keyword index:
// upper case, no trailing blanks); the list compares it with the keys as it is.
//
// Requires: the keyword table current with "KD_KEY.NTX" controlling.
// Draws its full screen first whatever the outcome. No entry matches: the red "There Is
// No Keyword On File Called" box naming `sought`, one key, result 0, XCOMMON untouched. Esc: result
// 0, XCOMMON untouched, the table on the window's top entry. Enter: XCOMMON := the highlighted
// entry's COMMON, the table on that entry, result its record number. The screen is left as it
// stands; the caller clears it.
std::uint32_t SKROL(Session& s, std::string_view EXPR, int START_ROW, int START_COL, int END_ROW,
                    int END_COL, std::string_view sought);

// FILL_BOX: paints the window's rows from the current entry FLOOR on, one entry a row, each
// the row expression cut or padded to the window's width, then blanks the rows left over,
// all in the current standard colour. Requires the table on FLOOR; leaves it there with
// the cursor on. Returns the number of rows that hold an entry.
int FILL_BOX(Session& s, const KeyExpression& EXPR, int START_ROW, int START_COL, int END_ROW,
             int END_COL, std::uint32_t FLOOR);

}  // namespace kd
