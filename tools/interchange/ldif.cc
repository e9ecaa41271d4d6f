/*
 * Reads and writes LDIF address book records. read_ldif joins folded lines, skips comments and a
 * leading version line, and collects a record's attributes until an empty line. read_record then
 * turns them into an Entry: names, organizations, mail, URLs, notes and birthday parts go to their
 * places, and telephone and postal attributes are looked up in two tables. x-kardolin-* attributes
 * become exact values. write_ldif goes the other way: it writes one record with a dn, fixed
 * objectclasses, the first address under home or work names, telephones by type, and each exact
 * value as an x-kardolin- attribute. Values that LDIF cannot carry as they are get base64
 * encoding, and long lines are folded.
 */
#include "tools/interchange/ldif.h"

#include <algorithm>
#include <map>
#include <optional>

#include "tools/interchange/codec.h"
#include "tools/interchange/mapping.h"
#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

struct Attribute {
  // The number of the attribute's first physical line.
  int line = 0;
  std::string name;  // lower case, options removed
  std::string value;
  bool link = false;  // "name:< URL": the value is where the value is
};

enum class Where { kHome, kWork };

struct AddressAttribute {
  std::string_view name;
  Where where;
  int part;  // 0 street, 1 second line, 2 city, 3 state, 4 postal code, 5 country
};

// Names are lower case because attribute names are lowered before lookup; several names can share
// one slot, and repeated values are joined with newlines in read_record.
const std::vector<AddressAttribute>& address_attributes() {
  static const std::vector<AddressAttribute> list = {
      {"homepostaladdress", Where::kHome, 0},
      {"mozillahomestreet", Where::kHome, 0},
      {"mozillahomepostaladdress2", Where::kHome, 1},
      {"mozillahomestreet2", Where::kHome, 1},
      {"mozillahomelocalityname", Where::kHome, 2},
      {"mozillahomestate", Where::kHome, 3},
      {"mozillahomepostalcode", Where::kHome, 4},
      {"mozillahomecountryname", Where::kHome, 5},
      {"street", Where::kWork, 0},
      {"postaladdress", Where::kWork, 0},
      {"mozillapostaladdress2", Where::kWork, 1},
      {"mozillaworkstreet2", Where::kWork, 1},
      {"l", Where::kWork, 2},
      {"locality", Where::kWork, 2},
      {"st", Where::kWork, 3},
      {"postalcode", Where::kWork, 4},
      {"zip", Where::kWork, 4},
      {"c", Where::kWork, 5},
      {"countryname", Where::kWork, 5},
  };
  return list;
}

struct PhoneAttribute {
  std::string_view name;
  std::vector<std::string> types;
};

// Also read in reverse by ldif_phone_types, to learn which types an attribute name gives back.
const std::vector<PhoneAttribute>& phone_attributes() {
  static const std::vector<PhoneAttribute> list = {
      {"telephonenumber", {"work"}},
      {"homephone", {"home"}},
      {"mobile", {"cell"}},
      {"cellphone", {"cell"}},
      {"carphone", {"cell"}},
      {"pager", {"pager"}},
      {"pagerphone", {"pager"}},
      {"facsimiletelephonenumber", {"fax"}},
      {"fax", {"fax"}},
  };
  return list;
}

// The value after "name:": "value", ": base64" or "< URL".
Attribute attribute_of(int line, std::string name, std::string_view rest) {
  // "name:: value": the base64 bytes are decoded, then treated like any plain value.
  if (rest.starts_with(":")) {
    const auto decoded = base64_decode(rest.substr(1));
    if (!decoded) throw ParseError(line, "a base64 value that is not base64");
    return {line, std::move(name), decode_file_text(*decoded)};
  }
  // The link target is kept as the value; read_record lists it as left out.
  if (rest.starts_with("<")) return {line, std::move(name), trim_blanks(rest.substr(1)), true};
  return {line, std::move(name), decode_file_text(trim_blanks(rest))};
}

Entry read_record(const std::vector<Attribute>& attrs, const std::string& source) {
  Entry e;
  e.source = source;
  // attrs is not empty here, because read_ldif passes only a non-empty record.
  e.line = attrs.front().line;
  PostalAddress home, work;
  home.label = "home";
  work.label = "work";
  bool has_home = false, has_work = false;
  // The first address attribute seen decides whether home or work comes first in the addresses.
  Where first = Where::kHome;
  bool seen_address = false;
  std::string year, month, day;
  for (const Attribute& a : attrs) {
    const std::string& n = a.name;
    const std::string& v = a.value;
    if (a.link) {
      e.left_out.push_back(n + " (a link: " + v + ")");
      continue;
    }
    // Taken before the empty-value check so that empty exact values are kept;
    // "x-kardolin-ph1-area" becomes the field PH1_AREA.
    if (n.starts_with("x-kardolin-")) {  // exact values, empty ones too
      std::string field = to_upper(n.substr(11));
      std::replace(field.begin(), field.end(), '-', '_');
      e.exact.emplace_back(field, v);
      continue;
    }
    // Any other attribute with only blanks is ignored.
    if (trim_blanks(v).empty()) continue;
    if (n == "dn" || n == "objectclass" || n == "version" ||
        (n == "modifytimestamp" && v == "0Z")) {
      continue;
    }
    if (n == "givenname") {
      e.given = v;
    } else if (n == "sn" || n == "surname") {
      e.family = v;
    } else if (n == "cn" || n == "commonname") {
      e.formatted_name = v;
    } else if (n == "mozillanickname" || n == "xmozillanickname") {
      e.nicknames.push_back(v);
    } else if (n == "o" || n == "company") {
      e.organizations.push_back(v);
    } else if (n == "mail" || n == "mozillasecondemail" || n == "xmozillasecondemail") {
      e.emails.push_back(v);
    } else if (n == "mozillaworkurl" || n == "mozillahomeurl" || n == "workurl" || n == "homeurl") {
      e.urls.push_back(v);
    } else if (n == "description") {
      e.notes.push_back(v);
    } else if (n == "modifytimestamp") {
      e.revision = v;
    } else if (n == "birthyear") {
      year = v;
    } else if (n == "birthmonth") {
      month = v;
    } else if (n == "birthday") {
      day = v;
    } else {
      const auto phone = std::find_if(phone_attributes().begin(), phone_attributes().end(),
                                      [&](const PhoneAttribute& p) { return p.name == n; });
      if (phone != phone_attributes().end()) {
        Phone p;
        p.number = v;
        p.types = phone->types;
        e.phones.push_back(p);
        continue;
      }
      const auto addr = std::find_if(address_attributes().begin(), address_attributes().end(),
                                     [&](const AddressAttribute& x) { return x.name == n; });
      if (addr == address_attributes().end()) {
        // Unknown attributes are listed as left out, with the value cut to 60 bytes.
        e.left_out.push_back(n + ": " + v.substr(0, 60));
        continue;
      }
      if (!seen_address) first = addr->where;
      seen_address = true;
      PostalAddress& to = addr->where == Where::kHome ? home : work;
      (addr->where == Where::kHome ? has_home : has_work) = true;
      std::string* parts[] = {&to.street, &to.extended,    &to.city,
                              &to.region, &to.postal_code, &to.country};
      // part indexes the six members in the order of the table's comment.
      std::string& slot = *parts[addr->part];
      // A repeated attribute adds a new line to its slot instead of replacing it.
      slot += (slot.empty() ? "" : "\n") + v;
    }
  }
  // Without any address attribute, first stays kHome, and neither address is added.
  if (first == Where::kHome) {
    if (has_home) e.addresses.push_back(home);
    if (has_work) e.addresses.push_back(work);
  } else {
    if (has_work) e.addresses.push_back(work);
    if (has_home) e.addresses.push_back(home);
  }
  if (!year.empty() || !month.empty() || !day.empty()) {
    auto two = [](const std::string& s) { return s.size() == 1 ? "0" + s : s; };
    // A one-digit month or day gets a leading zero, and a missing year is written as "-", so the
    // result then begins "--".
    e.birthday = (year.empty() ? "-" : year) + "-" + two(month) + "-" + two(day);
  }
  return e;
}

// A value that LDIF can carry as it is: ASCII without NUL, CR, LF, not beginning with a
// blank, ':' or '<', not ending with a blank.
bool safe(std::string_view v) {
  if (v.empty()) return true;
  if (v.front() == ' ' || v.front() == ':' || v.front() == '<' || v.back() == ' ') return false;
  return std::all_of(v.begin(), v.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0 && u < 0x80 && c != '\r' && c != '\n';
  });
}

// Appends "name: value" (or "name:: base64"), folded at 76 characters.
void append(std::string& out, std::string_view name, std::string_view value) {
  std::string line(name);
  // A value that is not safe is written as "name:: " followed by its base64.
  line += safe(value) ? ": " + std::string(value) : ":: " + base64_encode(value);
  std::string_view rest = line;
  // The first physical line holds 76 characters and each continuation line holds 75 after its
  // leading blank, so every line is 76 wide.
  std::size_t limit = 76;
  while (rest.size() > limit) {
    out.append(rest.substr(0, limit));
    out += "\n ";
    rest.remove_prefix(limit);
    limit = 75;
  }
  out.append(rest);
  out += '\n';
}

// A backslash goes before DN special characters, before a leading '#' or blank, and before a
// trailing blank; "A, B" becomes "A\, B".
std::string dn_escape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';' ||
        c == '=' || (i == 0 && (c == '#' || c == ' ')) || (i + 1 == v.size() && c == ' ')) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// Fax, cell, pager and home are tried in that order, and telephoneNumber is the default; types
// holding both fax and home give facsimileTelephoneNumber.
std::string_view phone_attribute(const std::vector<std::string>& types) {
  auto has = [&](std::string_view t) {
    return std::find(types.begin(), types.end(), t) != types.end();
  };
  if (has("fax")) return "facsimileTelephoneNumber";
  if (has("cell")) return "mobile";
  if (has("pager")) return "pager";
  if (has("home")) return "homePhone";
  return "telephoneNumber";
}

}  // namespace

void read_ldif(Lines& in, const std::string& source, const EntrySink& take) {
  std::vector<Attribute> record;
  // One logical line: a record's attribute, a comment, or the empty line after a record.
  auto line = [&](int number, const std::string& text) {
    if (text.empty()) {
      if (!record.empty()) take(read_record(record, source));
      record.clear();
      return;
    }
    if (text[0] == '#') return;
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
      throw ParseError(
          number, "not an \"attribute: value\" line: \"" + shown_utf8(text.substr(0, 40)) + "\"");
    }
    std::string name = to_lower(trim_blanks(text.substr(0, colon)));
    if (const auto semi = name.find(';'); semi != std::string::npos) name.resize(semi);
    // Only a version line before a record's first attribute is skipped here.
    if (name == "version" && record.empty()) return;
    // changetype and "-" lines belong to LDIF change records, which are refused.
    if (name == "changetype" || name == "-") {
      throw ParseError(number, "a change record, not an address book entry");
    }
    record.push_back(attribute_of(number, name, std::string_view(text).substr(colon + 1)));
  };
  // Physical lines joined: a line beginning with one blank continues the one before.
  int number = 0;
  std::string text;
  bool any = false;
  for (std::string_view l; in.next(l);) {
    // A continuation is joined only after a first line and onto text that is not empty; a line
    // starting with a blank after an empty line starts a new logical line.
    if (any && !l.empty() && l[0] == ' ' && !text.empty()) {
      text += l.substr(1);
      continue;
    }
    // The previous logical line is complete once a line that does not continue it arrives.
    if (any) line(number, text);
    number = in.number();
    text = l;
    any = true;
  }
  if (any) line(number, text);
  // A final empty line hands over the last record when the file does not end with one; if the
  // record is already empty, it does nothing.
  line(in.number() + 1, "");
}

std::vector<std::string> ldif_phone_types(const std::vector<std::string>& types) {
  // The types an LDIF round trip keeps: {"home","cell"} maps to mobile and is read back as
  // {"cell"}.
  const std::string name = to_lower(phone_attribute(types));
  for (const PhoneAttribute& p : phone_attributes()) {
    if (p.name == name) return p.types;
  }
  return {};
}

std::string write_ldif(const Entry& e) {
  std::string out;
  const std::string& company = e.organizations.empty() ? std::string() : e.organizations[0];
  // An entry without a formatted name is named by its company; both may be empty.
  const std::string cn = e.formatted_name.empty() ? company : e.formatted_name;
  // The dn is the escaped cn, with ",uid=" and the escaped UID added when a UID is given.
  append(out, "dn", "cn=" + dn_escape(cn) + (e.uid.empty() ? "" : ",uid=" + dn_escape(e.uid)));
  for (const char* oc :
       {"top", "person", "organizationalPerson", "inetOrgPerson", "mozillaAbPersonAlpha"}) {
    append(out, "objectclass", oc);
  }
  if (!e.given.empty()) append(out, "givenName", e.given);
  if (!e.family.empty()) append(out, "sn", e.family);
  append(out, "cn", cn);
  if (!company.empty()) append(out, "o", company);
  if (!e.addresses.empty()) {
    const PostalAddress& a = e.addresses[0];
    // A person's address as home, a company's as work.
    const bool work = !company.empty();
    const std::pair<const char*, const std::string*> parts[] = {
        {work ? "street" : "homePostalAddress", &a.street},
        {work ? "mozillaPostalAddress2" : "mozillaHomePostalAddress2", &a.extended},
        {work ? "l" : "mozillaHomeLocalityName", &a.city},
        {work ? "st" : "mozillaHomeState", &a.region},
        {work ? "postalCode" : "mozillaHomePostalCode", &a.postal_code},
        {work ? "c" : "mozillaHomeCountryName", &a.country},
    };
    for (const auto& [name, value] : parts) {
      if (!value->empty()) append(out, name, *value);
    }
  }
  for (const Phone& p : e.phones) append(out, phone_attribute(p.types), p.number);
  for (const std::string& n : e.notes) append(out, "description", n);
  // Written only when the revision is 10 characters long, read as YYYY-MM-DD: characters 0-3, 5-6
  // and 8-9 followed by "000000Z".
  if (e.revision.size() == 10) {
    const std::string& r = e.revision;
    append(out, "modifytimestamp", r.substr(0, 4) + r.substr(5, 2) + r.substr(8, 2) + "000000Z");
  }
  for (const auto& [field, value] : e.exact) {
    // Field names become lower case with '-' for '_', which is the form read_record maps back to
    // the field.
    std::string name = "x-kardolin-" + to_lower(field);
    std::replace(name.begin(), name.end(), '_', '-');
    append(out, name, value);
  }
  // The empty line ends the record.
  out += '\n';
  return out;
}

}  // namespace kd::interchange
