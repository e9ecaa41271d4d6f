#pragma once

#include "flows/lookup.h"

// The five flows of the main menu. Each starts on a blank screen with the default colours
// and the cursor on, with both tables open and work area B current, and returns to the
// main loop when the user leaves it.
namespace kd {

struct Session;

void KD_EDIT1(Session& s);  // edit names
void KD_ADD1(Session& s);   // add a new name
void KD_DELE1(Session& s);  // delete names
void KD_XPORT(Session& s);  // export data

}  // namespace kd
