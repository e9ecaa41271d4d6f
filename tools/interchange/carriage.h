#pragma once

#include "tools/interchange/fields.h"
#include "tools/interchange/formats.h"

// Which stored values an export format carries back to our import exactly through its
// own places, decided field by field from the values alone: the writer adds an exact
// value (X-KARDOLIN-..., x-kardolin-..., the "Kardolin" custom field) for each of the
// others, without reading what it wrote back.
//
// The rules follow the import's mapping (mapping.h) and each format's reader:
//   - text is trimmed on its way in, so a value that begins with a blank does not come
//     back (notes aside: their lines keep their blanks, except in abook);
//   - names: abook has one name line (split at its last blank) and no organisation;
//   - the address: a ZIP comes back only as 5 digits, or 5 and 4; any other postal code
//     goes to ADDRESS2, or to a free note line when ADDRESS2 is taken;
//   - telephones: a number comes back split only as a North American number is (mapping.h)
//     and only in its own place: a telephone that is missing, not carried, or not such a
//     number moves the ones after it up (and the last goes to a note line). CSV, LDIF and
//     abook carry no telephone without a number; abook one of each kind it has a key for.
//     The description comes back as written in vCard (but for Apple's "_$!<...>!$_") and
//     CSV (but for Google's "* " in front); LDIF and abook give back the name of the kind
//     they write it as ("Work", "Home", "Mobile", "Pager", "Fax");
//   - UPDATED comes back when it holds a valid date, never from abook (an empty one comes
//     back as the day of the import);
//   - keywords: none in LDIF; CSV joins them with ":::", abook with commas, and drops or
//     splits one that holds them (Google's "* " in front, in CSV), moving the ones after it;
//   - notes: abook has one line for all three, which the import wraps again.
namespace kd::interchange {

// The fields (COMMON aside) whose stored value `format` does not carry back exactly in
// its own places, for a table with these field widths. kJson carries every field; kVdir
// is vCard.
PerField<bool> needs_exact(Format format, const Values& values, const Widths& widths);

}  // namespace kd::interchange
