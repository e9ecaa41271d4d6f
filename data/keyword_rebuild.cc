#include "data/keyword_rebuild.h"

#include "data/keyword_rule.h"
#include "data/tables.h"
#include "screen/session.h"

namespace kd {

void KD_KEY1(Session& s) {
  RecordStore& db = s.store;
  db.select(Area::kA);
  db.open_table(kKeywordTable);
  db.zap();
  db.select(Area::kB);
  db.open_table(kAddressTable);
  while (!db.eof()) {
    if (has_present_keyword(db)) add_keyword_entries_of_current(db);
    db.select(Area::kB);
    db.skip(1);
  }
  db.select(Area::kA);
  db.build_index(kKeywordKey, kKeywordIndex);
  db.select(Area::kB);
}

}  // namespace kd
