#pragma once

namespace kd {

struct Session;

// The title screen: a shaded background filling in from two corners, a solid border,
// "Kardo-" and "lin" in shadowed block letters, the version box and the credit, drawn cell
// by cell; then one key, which is consumed. Reads and writes no file. Leaves the cursor
// off and the picture on the screen.
void KD_INTRO(Session& s);

}  // namespace kd
