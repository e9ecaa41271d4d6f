#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/interchange/entry.h"
#include "tools/interchange/lines.h"

// Contacts in LDIF (RFC 2849) as Thunderbird writes and reads them: records separated by
// blank lines, folded lines, base64 values ("attr:: ..."), Thunderbird's attribute names
// (givenName, sn, cn, o, telephoneNumber, homePhone, mobile, pager,
// facsimileTelephoneNumber, the home and work address attributes, description,
// modifytimestamp). A change record or a line that is not "attribute: value" is a
// ParseError naming its line.
//
// Thunderbird has no keywords and no free telephone descriptions: our writer puts what
// Thunderbird's attributes cannot hold exactly into x-kardolin-<field> attributes, which
// Thunderbird ignores and our reader takes back.
namespace kd::interchange {

void read_ldif(Lines& in, const std::string& source, const EntrySink& take);

std::string write_ldif(const Entry& entry);

// The types our reader gives a telephone written with `types`: LDIF names a telephone by
// one attribute of a kind (work, home, mobile, pager or fax).
std::vector<std::string> ldif_phone_types(const std::vector<std::string>& types);

}  // namespace kd::interchange
