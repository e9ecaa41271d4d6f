#include "data/rebuild_notice.h"

#include "screen/message_box.h"
#include "screen/session.h"

namespace kd {

// Hides the cursor, draws the panel, writes the text at row 11 from column 23 and the dots at
// dots_col, then presents the screen.
void show_rebuild_notice(Session& s, std::string_view text, int dots_col) {
  Terminal& t = s.term;
  t.set_cursor(false);
  message_panel(s, {11, 22, 13, 58}, "gr+/br", {10, 20, 12, 56}, {10, 20, 12, 56});
  t.set_colour("w+/br");
  t.say(11, 23, text);
  t.set_colour("w+*/br");
  t.say(11, dots_col, "...");
  t.present();
}

void show_reindexing_notice(Session& s) {
  show_rebuild_notice(s, "Please Wait While Reindexing", 51);
}

// The five leading blanks make the text 23 characters long, so the dots at column 46 follow it
// directly, just as 23 plus 28 gives 51 above.
void show_deleting_notice(Session& s) { show_rebuild_notice(s, "     Deleting The Entry", 46); }

}  // namespace kd
