#pragma once

#include <cstdint>

#include "platform/record_store/record_store.h"

// Putting the book back in line after a change was cut off (a crash, a kill, a power
// cut): the store's change mark says that one was under way, so no index or keyword
// entry can be trusted until the rebuild that follows a deletion has run.
namespace kd {

struct Session;

// Whether record `recno` of the current area's table (an address table) is as the
// new-name form leaves its new record before anything is typed: every field blank but
// COMMON and UPDATED, and not marked. Leaves the table on that record.
bool untouched_new_record(RecordStore& store, std::uint32_t recno);

// At start-up, with both tables open (the keyword table in A, the address table in B,
// no index) and B current: when the folder holds the change mark, removes the new-name
// form's record the mark names if nothing was typed into it, then runs the after-delete
// rebuild under the reindexing notice, which clears the mark. Returns whether it ran;
// leaves B current either way.
bool recover_cut_off_change(Session& s);

}  // namespace kd
