#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/record_store/record_store.h"

namespace kd {

struct Session;

// KD_KEY1: empties the keyword table and derives it afresh from the address table, by
// the keyword rule, in record order (records hidden as deleted take no part). May be
// called in any state of the two work areas. Leaves work area A with "KD_KEY.NTX"
// freshly built and open as its only index, work area B reopened without any index and
// standing at its end (end-of-file), and work area B current. Draws nothing.
void KD_KEY1(Session& s);

// The keyword table derived as a pass over the address table that a rebuild makes anyway
// (a pack, an index build) hands over the records (see visitor()), then stored by store():
// the same table, index and end state as KD_KEY1, without a pass of its own. Made with
// work area B current on the address table; opens the keyword table in work area A. The
// derived records are held in memory until store().
class KeywordDerivation {
 public:
  explicit KeywordDerivation(RecordStore& db);
  ~KeywordDerivation();
  KeywordDerivation(const KeywordDerivation&) = delete;
  KeywordDerivation& operator=(const KeywordDerivation&) = delete;

  // Takes each address record of the pass, in record order (records hidden as deleted
  // take no part). Refers to this object.
  RecordVisitor visitor();
  // Empties the keyword table, stores the derived entries and builds "KD_KEY.NTX";
  // leaves the work areas as KD_KEY1 does. When the tables lack a field the rule needs,
  // runs KD_KEY1 instead, which reports the missing field as it goes.
  void store(Session& s);

  class Deriver;

 private:
  struct Held {
    std::string records;
    std::uint32_t count = 0;
  };

  RecordStore& db_;
  std::unique_ptr<Deriver> deriver_;
  std::vector<Held> held_;  // batches of derived records, in order
  bool hide_deleted_ = false;
};

}  // namespace kd
