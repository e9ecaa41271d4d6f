#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/interchange/entry.h"
#include "tools/interchange/lines.h"

// Contacts in CSV (RFC 4180: quoted fields, doubled quotes, line breaks inside quotes;
// UTF-8 with or without a byte order mark, Windows-1252 when the bytes are not UTF-8; a
// header line names the columns).
//
// The reader knows the columns of Google Contacts (both its exports), Outlook and
// Thunderbird by name, and so our own export, which is Google's shape. A header with no
// column it knows is a ParseError listing the columns; values in columns it does not know
// are reported as left out. A semicolon or tab separator is taken when the header has no
// comma.
namespace kd::interchange {

void read_csv(Lines& in, const std::string& source, const EntrySink& take);

// The header line and one line per contact of our export (Google Contacts' columns:
// names, organisation, three telephones with their labels, one address, labels, notes,
// and custom fields for the revision date and for exact values).
std::string csv_header();
std::string write_csv_row(const Entry& entry);

}  // namespace kd::interchange
