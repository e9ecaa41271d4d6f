#include "data/recovery.h"

#include <string_view>

#include "data/rebuild.h"
#include "data/rebuild_notice.h"
#include "screen/session.h"

namespace kd {

bool untouched_new_record(RecordStore& store, std::uint32_t recno) {
  store.go_to(recno);
  if (store.eof() || store.deleted()) return false;
  for (const FieldInfo& f : store.fields()) {
    if (f.name == "COMMON" || f.name == "UPDATED") continue;
    if (store.field(f.name).find_first_not_of(' ') != std::string::npos) return false;
  }
  return true;
}

bool recover_cut_off_change(Session& s) {
  RecordStore& db = s.store;
  db.select(Area::kB);
  if (!db.change_marked()) return false;
  show_reindexing_notice(s);
  const std::uint32_t appended = db.change_mark_new_record();
  // The pack takes out a record typed into by no one, as the discard would have.
  if (appended != 0 && untouched_new_record(db, appended)) db.mark_deleted();
  after_delete_rebuild(s);
  return true;
}

}  // namespace kd
