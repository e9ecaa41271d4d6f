#pragma once

namespace kd {

struct Session;

// KD_KEY1: empties the keyword table and derives it afresh from the address table, by
// the keyword rule, in record order (records hidden as deleted take no part). May be
// called in any state of the two work areas. Leaves work area A with "KD_KEY.NTX"
// freshly built and open as its only index, work area B reopened without any index and
// standing at its end (end-of-file), and work area B current. Draws nothing.
void KD_KEY1(Session& s);

}  // namespace kd
