#include "flows/flows.h"

namespace kd {

// Not built yet: back to the main menu at once.
void KD_EDIT1(Session&) {}

}  // namespace kd
