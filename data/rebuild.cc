#include "data/rebuild.h"

#include <string>
#include <vector>

#include "data/keyword_rebuild.h"
#include "data/keyword_rule.h"
#include "data/rebuild_notice.h"
#include "data/tables.h"
#include "screen/session.h"

namespace kd {
namespace {

void open_both_tables(RecordStore& db) {
  db.select(Area::kA);
  db.open_table(kKeywordTable);
  db.select(Area::kB);
  db.open_table(kAddressTable);
}

}  // namespace

void compact_and_renumber(RecordStore& store) {
  // Each kept record's link number becomes its new record number as the pack copies it.
  // Without a COMMON field the pack hands the failure to the store's handler.
  store.pack({"COMMON"});
  store.go_to(store.reccount() + 1);
}

std::vector<IndexSpec> address_indexes(std::string_view company_key) {
  return {{std::string(kFirstNameKey), std::string(kFirstNameIndex)},
          {std::string(kLastNameKey), std::string(kLastNameIndex)},
          {std::string(company_key), std::string(kCompanyIndex)},
          {std::string(kLinkKey), std::string(kLinkIndex)}};
}

void rebuild_address_indexes(RecordStore& store, std::string_view company_key) {
  store.select(Area::kB);
  store.build_indexes(address_indexes(company_key));
}

void after_add_rebuild(Session& s) {
  RecordStore& db = s.store;
  show_reindexing_notice(s);
  db.close_all();
  open_both_tables(db);
  // With no index open the bottom is the physically last record: the one just saved.
  db.go_bottom();
  add_keyword_entries_of_current(db);
  db.close_all();
  open_both_tables(db);
  db.select(Area::kA);
  db.build_index(kKeywordKey, kKeywordIndex);
  db.select(Area::kB);
  db.build_indexes({{std::string(kLinkKey), std::string(kLinkIndex)},
                    {std::string(kFirstNameKey), std::string(kFirstNameIndex)},
                    {std::string(kLastNameKey), std::string(kLastNameIndex)},
                    {std::string(kCompanyKey), std::string(kCompanyIndex)}});
  db.clear_change_mark();
}

void discard_new_entry(Session& s) {
  RecordStore& db = s.store;
  show_deleting_notice(s);
  db.select(Area::kB);
  // Only the record the form appended goes: a record another tool marked stays as it is,
  // and no other record changes its number, so the index files stay in line.
  db.remove_last_record();
  db.clear_change_mark();
}

void after_delete_rebuild(Session& s) {
  RecordStore& db = s.store;
  show_reindexing_notice(s);
  db.select(Area::kB);
  // The pack writes each kept record once, and the four address indexes and the keyword
  // table are derived from the records as they are written: the table is not read back.
  // The flow's search index is closed, not brought up to date, since every address index
  // is built afresh.
  KeywordDerivation keywords(db);
  db.select(Area::kB);
  db.pack({"COMMON", address_indexes(kCompanyKey), keywords.visitor()});
  keywords.store(s);
  db.clear_change_mark();
}

void after_edit_rebuild(Session& s, std::string_view company_key) {
  RecordStore& db = s.store;
  show_reindexing_notice(s);
  // One pass over the table serves the four address indexes and the keyword table.
  KeywordDerivation keywords(db);
  db.select(Area::kB);
  db.build_indexes(address_indexes(company_key), keywords.visitor());
  keywords.store(s);
  db.clear_change_mark();
}

}  // namespace kd
