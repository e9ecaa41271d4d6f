#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/interchange/entry.h"
#include "tools/interchange/fields.h"

// How a contact fits the address table's fields, the same for every format, and back.
//
// Family name to LASTNAME, given and middle names to FIRSTNAME (a lone formatted name is
// split at its last blank); the first organisation to COMPANY; the first preferred (else
// the first) address to ADDRESS1, ADDRESS2, CITY, STATE, a US ZIP (5 or 5+4 digits) to
// ZIP1/ZIP2 and any other postal code and country to ADDRESS2 when it is free, else to a
// note line; up to three North American numbers (10 digits, or 7 without the area code)
// to PHn_AREA/EX/NO with their description or type in PHn_NOTE; categories to KEY1..KEY6
// in order (an empty category keeps its slot blank); notes to NOTE1..NOTE3, long lines
// wrapped; UPDATED from the revision date, else today. E-mail, URL, birthday, nickname,
// further numbers and addresses and numbers of other shapes go to the free note lines in
// that order. Text is stored as code page 437, transliterated where the code page lacks a
// character. Exact values written by our own exports (Entry::exact) come last and win.
namespace kd::interchange {

// One thing the report says about an entry: a value shortened, moved to a note,
// transliterated or left out. Printable text (control bytes shown as \xNN).
struct Remark {
  Field field = kFieldCount;  // the field it concerns, kFieldCount for none
  std::string text;
};

struct Mapped {
  Values values;
  std::vector<Remark> remarks;
};

// Fits `entry` into a table with these field widths; `today` is "YYYYMMDD".
Mapped map_entry(const Entry& entry, const Widths& widths, std::string_view today);

// The contact an address record describes, for the exports.
Entry entry_of(const Values& values);

// The telephone types ("home", "work", "cell", "fax", "pager") a description names,
// and the description a list of types gives when a source has no description of its own
// ("Home", "Work", "Mobile", "Fax", "Home fax", ...; empty for none).
std::vector<std::string> phone_types(std::string_view description);
std::string phone_label(const std::vector<std::string>& types);

// For each field (COMMON aside) in which `again`, the record the written form reads back
// as, differs from `original`, the exact value goes into `entry.exact`.
void add_exact(Entry& entry, const Values& original, const Values& again);

// Whether a stored UPDATED value is a date as the table keeps one: eight digits.
bool is_dbf_date(std::string_view value);

// "Last, First" or the company: how the report and find name an entry (code page 437).
std::string display_name(const Values& values);

}  // namespace kd::interchange
