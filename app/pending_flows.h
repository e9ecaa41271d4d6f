#pragma once

namespace kd {

struct Session;

// Main-menu flows that have not been built yet: each returns to the menu at once.
void KD_EDIT1(Session& s);
void KD_ADD1(Session& s);
void KD_DELE1(Session& s);
void KD_XPORT(Session& s);

}  // namespace kd
