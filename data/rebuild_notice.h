#pragma once

#include <string_view>

namespace kd {

struct Session;

// The notice a rebuild shows while it works: with the cursor off, a black shadow on rows
// 11-13, columns 22-58; a yellow-on-magenta panel on rows 10-12, columns 20-56, with a
// double frame in the same colour; the text bright white on magenta at row 11, column 23;
// and three dots blinking bright white on magenta at row 11, column `dots_col`. The
// screen is shown at once, since a rebuild reads no key. The colour is left at the dots'.
void show_rebuild_notice(Session& s, std::string_view text, int dots_col);

// "Please Wait While Reindexing" with its dots at column 51.
void show_reindexing_notice(Session& s);
// "     Deleting The Entry" with its dots at column 46.
void show_deleting_notice(Session& s);

}  // namespace kd
