#pragma once

#include <string_view>

#include "platform/record_store/record_store.h"

// The rebuilds that end every change of the address book. The flows keep at most one
// index open, so the other index files do not follow a change; each sequence below
// brings the files back in line behind a notice, reads no key, leaves the notice on the
// screen for the next screen to overwrite, and at its end flushes the tables to disk and
// clears the store's change mark: from then on the folder is in line.
// Each is called with work area B (the address table) current and returns with B current.
namespace kd {

struct Session;

// Pack the table of the current area (an address table), then give every record's
// COMMON its record number. Records are visited by number, so the result does not depend
// on the index that is open; a COMMON already holding its number is not rewritten.
// Leaves the table at its end (end-of-file), as a walk from the top does.
void compact_and_renumber(RecordStore& store);

// In work area B, builds "KD_FNAME.NTX", "KD_LNAME.NTX", "KD_CNAME.NTX" (on
// `company_key`) and "KD_COMM.NTX", in that order; "KD_COMM.NTX" stays open as the only
// index.
void rebuild_address_indexes(RecordStore& store, std::string_view company_key);

// After a new entry was saved (it is the address table's last record): appends that
// record's keyword entries to the keyword table, then builds all five indexes. Leaves
// "KD_KEY.NTX" open in A and "KD_CNAME.NTX" (full company key) open in B. Keywords or
// names changed in older records on the way reach the keyword table only at the next
// keyword table rebuild.
void after_add_rebuild(Session& s);

// After a new entry was discarded (it is marked deleted, the table's last record, no
// index is open on B): the deleting notice, then that record removed. No other record,
// index or keyword entry changes.
void discard_new_entry(Session& s);

// After an entry was marked deleted: compact and renumber, the four address indexes
// (full company key), then KD_KEY1. Leaves "KD_KEY.NTX" open in A, and B without any
// index at its end.
void after_delete_rebuild(Session& s);

// After the edit form was left: the four address indexes with `company_key` (the full
// key after a keyword search, "UPPER(COMPANY)" after a name search), then KD_KEY1.
// Leaves "KD_KEY.NTX" open in A, and B without any index at its end.
void after_edit_rebuild(Session& s, std::string_view company_key);

}  // namespace kd
