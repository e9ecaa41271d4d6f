#pragma once

#include "platform/record_store/record_store.h"
#include "screen/clock.h"
#include "screen/session.h"
#include "testing/temp_dir.h"
#include "testing/term.h"

// A session for the screen kit's tests: the headless terminal and a record store on an
// empty temporary folder. The clock is switched off before the session goes, so that no
// tick hook outlives it.
namespace kd::kit_test {

struct KitSession {
  KitSession() = default;
  KitSession(const KitSession&) = delete;
  KitSession& operator=(const KitSession&) = delete;
  ~KitSession() { CLOCK(s, 0, 0, 0, 0); }

  testing::TempDir dir;
  testing::Term t;
  RecordStore store{dir.path()};
  Session s{t.terminal(), store};
};

}  // namespace kd::kit_test
