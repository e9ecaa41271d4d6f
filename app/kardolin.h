#pragma once

namespace kd {

struct Session;

// The program: the title screen, the settings, both tables opened (a missing one created
// empty with the default fields), the main menu loop running one flow per choice with the
// clock stopped, and the farewell line "Thanks For Using Kardolin!" at row 1, column 0.
// Returns when the user chooses Quit, with every file closed.
void KARDOLIN(Session& s);

}  // namespace kd
