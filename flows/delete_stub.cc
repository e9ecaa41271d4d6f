#include "flows/flows.h"

namespace kd {

// Not built yet: back to the main menu at once.
void KD_DELE1(Session&) {}

}  // namespace kd
