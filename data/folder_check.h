#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/record_store/record_store.h"

// The check of an address-book folder: both tables and all five index files against
// each other, as the rebuild that follows a deletion leaves them.
//
// - both tables: the program can open them (neither is a symbolic link, both can be
//   written); the header counts the records the file holds, neither fewer nor more;
// - the address table: no record marked deleted; COMMON equal to the record number;
// - each index file: present and readable, built on its expression ("KD_CNAME.NTX" on the
//   full company key or on "UPPER(COMPANY)"), one entry per record of its table (marked
//   ones included) carrying that record's key, in ascending order of key bytes and then
//   record number; a numeric key is compared as a number, in each form the store reads
//   (blank- or zero-padded, a trailing NUL and one byte more than the field's width);
// - the keyword table: exactly the entries the keyword rule gives for the unmarked
//   address records, in record order;
// - nothing left by a change or a rebuild that was cut off: no change mark, no store
//   temporary.
namespace kd {

struct FolderCheck {
  std::vector<std::string> problems;  // one line each, led by the file's name
  std::uint32_t records = 0;          // in the address table
  std::uint32_t keyword_entries = 0;  // in the keyword table
  bool ok() const { return problems.empty(); }
};

// Opens "KD_KEY.DAT" in work area A and "KD_DATA.DAT" in work area B (a table that
// cannot be opened goes to the store's failure handler) and checks the folder. Turns the
// hide-deleted setting off and the store's removal of stale temporaries too (call it
// before the store has opened a table); leaves both tables open without indexes, B
// current.
FolderCheck check_folder(RecordStore& store);

}  // namespace kd
