#pragma once

namespace kd {

struct Session;

// Shaded panels: the rectangle (inclusive) filled light grey ("W/W"), with a single-line
// frame on its first and last rows, one column inside its first and last columns.
// OUTBOX is raised (top and left sides bright "W+/W", bottom and right dark "N+/W");
// INBOX is sunken (the shades swapped). The colour is left at the second shade.
void OUTBOX(Session& s, int START_ROW, int START_COL, int END_ROW, int END_COL);
void INBOX(Session& s, int START_ROW, int START_COL, int END_ROW, int END_COL);

}  // namespace kd
