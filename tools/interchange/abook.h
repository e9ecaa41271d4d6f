#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/interchange/entry.h"
#include "tools/interchange/lines.h"

// Contacts in abook's "addressbook" file: a [format] section, then one [N] section per
// contact of "key=value" lines (name, email, address, address2, city, state, zip,
// country, phone, workphone, fax, mobile, nick, url, notes, anniversary, groups,
// custom1..custom5). A line outside a section or without "=" is a ParseError naming it.
//
// abook has one name line, no organisation, no dates and single-line values: our writer
// puts what its keys cannot hold exactly into x-kardolin-<field> keys, which our reader
// takes back.
namespace kd::interchange {

void read_abook(Lines& in, const std::string& source, const EntrySink& take);

std::string abook_preamble();
// The section of one contact, numbered `index`.
std::string write_abook(const Entry& entry, std::size_t index);

// The key a telephone with `types` is written under ("phone", "workphone", "fax" or
// "mobile"; empty for a kind abook has no key for), and the types a key is read with.
std::string_view abook_phone_key(const std::vector<std::string>& types);
std::vector<std::string> abook_phone_types(std::string_view key);

}  // namespace kd::interchange
