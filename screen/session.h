#pragma once

#include "platform/record_store/record_store.h"
#include "platform/terminal/terminal.h"
#include "screen/clock.h"

// The program's context, passed first to every routine: the terminal, the record store
// and the values that live for the whole run.
namespace kd {

struct Session {
  Session(Terminal& t, RecordStore& s) : term(t), store(s) {}
  Terminal& term;
  RecordStore& store;
  // The link number of the keyword entry picked last (0: none picked).
  double XCOMMON = 0;
  // The on-screen clock's state, driven by CLOCK.
  ClockState clock;
};

}  // namespace kd
