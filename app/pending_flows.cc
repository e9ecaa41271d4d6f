/*
 * Each of these flows does nothing and returns at once.
 */
#include "app/pending_flows.h"

namespace kd {

void KD_EDIT1(Session&) {}
void KD_ADD1(Session&) {}
void KD_DELE1(Session&) {}
void KD_XPORT(Session&) {}

}  // namespace kd
