#pragma once

#include <optional>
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
// A stored value as UTF-8 (code page 437's printable ASCII is ASCII's).
std::string utf8_of_cp437(std::string_view text);

// The telephone types ("home", "work", "cell", "fax", "pager") a description names,
// and the description a list of types gives when a source has no description of its own
// ("Home", "Work", "Mobile", "Fax", "Home fax", ...; empty for none).
std::vector<std::string> phone_types(std::string_view description);
std::string phone_label(const std::vector<std::string>& types);

// The rules by which the mapping reads a number and a date, for the exports' rules of
// what comes back (carriage.h).
//
// A North American number: 10 digits (an area code first), 11 beginning with 1, or 7;
// blanks, dashes, dots, slashes and parentheses between them, a "tel:" in front. The area
// code is empty for 7 digits.
struct NorthAmerican {
  std::string area, exchange, number;
};
std::optional<NorthAmerican> north_american(std::string_view written);
// "YYYYMMDD" of a date written "YYYY-MM-DD...", "YYYYMMDD..." or "YYYYMMDDTHHMMSSZ".
std::optional<std::string> revision_date(std::string_view text);
// A note line longer than `width` (code page 437 bytes) as the note lines it is stored on:
// cut at the last blank that lets a line fit (else at the width), blanks at the cuts
// dropped. A width of 0 (no note field) leaves the line whole.
void wrap_note_line(std::string_view line, std::size_t width, std::vector<std::string>& out);
// A stored telephone as the exports write it: "(area) exchange-number", the parts that
// are there.
std::string phone_text(std::string_view area, std::string_view exchange, std::string_view number);

// Whether a stored UPDATED value is a date as the table keeps one: eight digits.
bool is_dbf_date(std::string_view value);

// "Last, First" or the company: how the report and find name an entry (code page 437).
std::string display_name(const Values& values);

}  // namespace kd::interchange
