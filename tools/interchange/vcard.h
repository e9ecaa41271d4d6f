#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/interchange/entry.h"
#include "tools/interchange/lines.h"

// vCard 2.1, 3.0 and 4.0 (RFC 2426, RFC 6350 and the 2.1 text before them).
//
// The reader takes many cards a file: folded lines, backslash escapes, quoted-printable
// and CHARSET (2.1), base64, grouped properties ("item1.TEL" with "item1.X-ABLabel"),
// TYPE parameters in every spelling ("TYPE=home,voice", "TYPE=HOME;TYPE=FAX", 2.1's bare
// "HOME"), "tel:" URIs. Values that are not UTF-8 and name no charset are read as
// Windows-1252. A card that is not well formed is a ParseError naming its line.
//
// The writer writes one card: CRLF line ends, lines folded at 75 bytes, text escaped.
namespace kd::interchange {

void read_vcards(Lines& in, const std::string& source, const EntrySink& take);

enum class VcardVersion { k30, k40 };

// The card of one contact; entry.uid, when set, becomes its UID.
std::string write_vcard(const Entry& entry, VcardVersion version);

// The telephone description a grouped label ("item1.X-ABLabel") gives: trimmed, and
// without the "_$!<...>!$_" around Apple's own labels.
std::string apple_label(std::string_view label);

}  // namespace kd::interchange
