/*
 * Reads CSV address-book exports into Entry values and writes the one fixed column layout that
 * kdtool exports. Rows cuts decoded lines into fields, and classify turns each header name into a
 * Column. A column is matched by plain name, one-type telephone name, a numbered "group n - part"
 * form, or a prefixed address part. read_row then fills one Entry per row from those columns.
 * read_csv insists that the header names at least one identifying column before it hands entries
 * to the sink. csv_header and write_csv_row produce the matching header and rows, and put the
 * revision and exact values into two custom fields that read_row recognises.
 */
#include "tools/interchange/csv.h"

#include <algorithm>
#include <map>
#include <optional>

#include "tools/interchange/codec.h"
#include "tools/interchange/mapping.h"
#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

// `line` is the line where the row began, which is used for messages; `fields` holds the separated
// values in column order.
struct Row {
  int line = 0;
  std::vector<std::string> fields;
};

// The rows of a CSV text, one at a time: fields between separators, a field in double
// quotes may hold separators, doubled quotes and line ends. The separator is a comma, or
// a semicolon or tab when the first line has no comma. Empty lines hold no row.
class Rows {
 public:
  explicit Rows(Lines& in) : in_(in) {}

  // Refills `row` with the next non-empty row, reading as many lines as an open quoted value
  // spans, and returns false at the end of the text. The separator is chosen from the first line
  // only and kept for every later row.
  bool next(Row& row) {
    row = Row{};
    std::string field;
    bool quoted = false;
    bool was_quoted = false;
    int quote_line = 0;
    auto end_field = [&] {
      row.fields.push_back(std::move(field));
      field.clear();
      was_quoted = false;
    };
    std::string buffer;
    for (std::string_view raw; in_.next(raw);) {
      const std::string_view text = in_.decoded(raw, buffer);
      // When the first line has no comma, a tab wins over a semicolon; for example, "a;b\tc" picks
      // '\t'.
      if (sep_ == 0) {
        sep_ = ',';
        if (text.find(',') == std::string_view::npos) {
          if (text.find(';') != std::string_view::npos) sep_ = ';';
          if (text.find('\t') != std::string_view::npos) sep_ = '\t';
        }
      }
      // Set only while nothing of the row is read yet, so a row that spans lines reports its first
      // line.
      if (row.fields.empty() && field.empty() && !quoted) row.line = in_.number();
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
          if (c != '"') {
            field += c;
          } else if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            // The closing quote. Characters after it before the separator are appended unquoted,
            // so "ab"c gives abc.
            quoted = false;
          }
        } else if (c == '"' && field.empty() && !was_quoted) {
          quoted = true;
          was_quoted = true;
          quote_line = in_.number();
        } else if (c == sep_) {
          end_field();
        } else {
          field += c;
        }
      }
      if (quoted) {
        // The row goes on with the next line, so the separator check and row.line are skipped for
        // it.
        field += in_.ending();  // the line end belongs to the quoted value
        continue;
      }
      end_field();
      // This also drops a line holding only "" because it too yields one empty field.
      if (row.fields.size() == 1 && row.fields[0].empty()) {
        row.fields.clear();  // an empty line
        continue;
      }
      return true;
    }
    // Text ended inside quotes; the error points at the line where the quote opened, not the last
    // line.
    if (quoted) throw ParseError(quote_line, "a quoted value that begins here is never closed");
    return false;
  }

 private:
  Lines& in_;
  char sep_ = 0;
};

// What a header column holds. kIgnore is known and dropped, while kUnknown values go to the
// entry's left_out with their column name.
enum class Kind {
  kUnknown,
  kIgnore,
  kGiven,
  kAdditional,
  kFamily,
  kFormatted,
  kPrefix,
  kSuffix,
  kNickname,
  kOrganization,
  kEmail,
  kUrl,
  kBirthday,
  kBirthYear,
  kBirthMonth,
  kBirthDay,
  kNotes,
  kCategories,  // Outlook: separated by ';'
  kLabels,      // Google: separated by ':::'
  kPhone,       // a column of one telephone type
  kPhoneLabel,  // Google: "Phone 1 - Label"
  kPhoneValue,
  kAddressPart,
  kAddressLabel,
  kCustomLabel,
  kCustomValue,
};

// Which part of a postal address a column fills; kStreet2 and kStreet3 become further street
// lines.
enum class Part {
  kNone,
  kStreet,
  kStreet2,
  kStreet3,
  kCity,
  kRegion,
  kPostal,
  kCountry,
  kPoBox,
  kExtended
};

// `group` ties numbered columns such as "phone 2 - label" and "phone 2 - value" together, and
// names the address that prefixed columns fill.
struct Column {
  Kind kind = Kind::kUnknown;
  std::string name;   // as in the header
  std::string group;  // the address, phone or custom field it belongs to
  Part part = Part::kNone;
  std::vector<std::string> types;  // of a one-type telephone column
  std::string label;               // of a one-type telephone column
};

struct PhoneColumn {
  std::string_view name;
  std::vector<std::string> types;
  std::string_view label;
};

// Lowercased names of columns that each hold one telephone, with the types and label every
// telephone read from them gets. Only the kinds that have no type carry a label.
const std::vector<PhoneColumn>& phone_columns() {
  static const std::vector<PhoneColumn> list = {
      {"business phone", {"work"}, ""},
      {"business phone 2", {"work"}, ""},
      {"work phone", {"work"}, ""},
      {"home phone", {"home"}, ""},
      {"home phone 2", {"home"}, ""},
      {"mobile phone", {"cell"}, ""},
      {"mobile number", {"cell"}, ""},
      {"cell phone", {"cell"}, ""},
      {"business fax", {"work", "fax"}, ""},
      {"home fax", {"home", "fax"}, ""},
      {"fax number", {"fax"}, ""},
      {"other fax", {"fax"}, "Other fax"},
      {"pager", {"pager"}, ""},
      {"pager number", {"pager"}, ""},
      {"car phone", {}, "Car"},
      {"other phone", {}, "Other"},
      {"primary phone", {}, "Primary"},
      {"company main phone", {}, "Main"},
      {"assistant's phone", {}, "Assistant"},
      {"callback", {}, "Callback"},
      {"isdn", {}, "ISDN"},
      {"radio phone", {}, "Radio"},
      {"telex", {}, "Telex"},
      {"tty/tdd phone", {}, "TTY/TDD"},
  };
  return list;
}

// "Phone 2 - Value" -> {"phone 2", "value"} for Google's numbered columns.
std::optional<std::pair<std::string, std::string>> numbered(const std::string& name) {
  // The part before " - " must end in a blank and digits. For example, "address 1 - street" gives
  // {"address 1", "street"}, while "phone - value" has no number and gives nullopt.
  const auto dash = name.find(" - ");
  if (dash == std::string::npos) return std::nullopt;
  const std::string head = name.substr(0, dash);
  const auto blank = head.find_last_of(' ');
  if (blank == std::string::npos ||
      !std::all_of(head.begin() + static_cast<long>(blank) + 1, head.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::make_pair(head, name.substr(dash + 3));
}

// Takes the lowercased part name after the group or prefix; an unknown name gives kNone.
Part address_part(std::string_view rest) {
  static const std::map<std::string_view, Part> parts = {
      {"street", Part::kStreet},      {"street 2", Part::kStreet2},
      {"street 3", Part::kStreet3},   {"address", Part::kStreet},
      {"address 2", Part::kStreet2},  {"city", Part::kCity},
      {"state", Part::kRegion},       {"region", Part::kRegion},
      {"postal code", Part::kPostal}, {"zipcode", Part::kPostal},
      {"zip code", Part::kPostal},    {"zip", Part::kPostal},
      {"country", Part::kCountry},    {"country/region", Part::kCountry},
      {"po box", Part::kPoBox},       {"extended address", Part::kExtended},
  };
  const auto it = parts.find(rest);
  return it == parts.end() ? Part::kNone : it->second;
}

Column classify(const std::string& header) {
  Column c;
  c.name = header;
  // Names are matched trimmed and lowercased, so " First Name" finds "first name".
  const std::string n = to_lower(trim_blanks(header));
  static const std::map<std::string_view, Kind> plain = {
      {"first name", Kind::kGiven},
      {"given name", Kind::kGiven},
      {"middle name", Kind::kAdditional},
      {"additional name", Kind::kAdditional},
      {"last name", Kind::kFamily},
      {"family name", Kind::kFamily},
      {"surname", Kind::kFamily},
      {"name", Kind::kFormatted},
      {"display name", Kind::kFormatted},
      {"full name", Kind::kFormatted},
      {"title", Kind::kPrefix},
      {"name prefix", Kind::kPrefix},
      {"suffix", Kind::kSuffix},
      {"name suffix", Kind::kSuffix},
      {"nickname", Kind::kNickname},
      {"company", Kind::kOrganization},
      {"organization", Kind::kOrganization},
      {"organization name", Kind::kOrganization},
      {"organization 1 - name", Kind::kOrganization},
      {"birthday", Kind::kBirthday},
      {"birth year", Kind::kBirthYear},
      {"birth month", Kind::kBirthMonth},
      {"birth day", Kind::kBirthDay},
      {"notes", Kind::kNotes},
      {"note", Kind::kNotes},
      {"categories", Kind::kCategories},
      {"labels", Kind::kLabels},
      {"group membership", Kind::kLabels},
      {"e-mail address", Kind::kEmail},
      {"e-mail 2 address", Kind::kEmail},
      {"e-mail 3 address", Kind::kEmail},
      {"primary email", Kind::kEmail},
      {"secondary email", Kind::kEmail},
      {"email", Kind::kEmail},
      {"e-mail", Kind::kEmail},
      {"email address", Kind::kEmail},
      {"web page", Kind::kUrl},
      {"web page 1", Kind::kUrl},
      {"web page 2", Kind::kUrl},
      {"personal web page", Kind::kUrl},
      {"file as", Kind::kIgnore},
      {"e-mail display name", Kind::kIgnore},
      {"e-mail type", Kind::kIgnore},
      {"e-mail 2 type", Kind::kIgnore},
      {"e-mail 3 type", Kind::kIgnore},
      {"e-mail 2 display name", Kind::kIgnore},
      {"e-mail 3 display name", Kind::kIgnore},
  };
  // Checks run in order, and the first match wins: plain names, then telephone columns, then
  // numbered groups, then prefixed address parts.
  if (const auto it = plain.find(n); it != plain.end()) {
    c.kind = it->second;
    return c;
  }
  for (const PhoneColumn& p : phone_columns()) {
    if (n == p.name) {
      c.kind = Kind::kPhone;
      c.types = p.types;
      c.label = std::string(p.label);
      return c;
    }
  }
  // In a numbered group, "label" or "type" names the label column. E-mail and website labels are
  // ignored, and a group with any other head keeps kUnknown.
  if (const auto g = numbered(n)) {
    const auto& [group, rest] = *g;
    c.group = group;
    const bool label = rest == "label" || rest == "type";
    if (group.starts_with("phone ")) {
      c.kind = label ? Kind::kPhoneLabel : rest == "value" ? Kind::kPhoneValue : Kind::kUnknown;
    } else if (group.starts_with("e-mail ") || group.starts_with("email ")) {
      c.kind = label ? Kind::kIgnore : rest == "value" ? Kind::kEmail : Kind::kUnknown;
    } else if (group.starts_with("website ")) {
      c.kind = label ? Kind::kIgnore : rest == "value" ? Kind::kUrl : Kind::kUnknown;
    } else if (group.starts_with("custom field ")) {
      c.kind = label ? Kind::kCustomLabel : rest == "value" ? Kind::kCustomValue : Kind::kUnknown;
    } else if (group.starts_with("address ")) {
      // "Address n - Formatted" is ignored because its separate parts already carry the address.
      c.part = address_part(rest);
      c.kind = label                   ? Kind::kAddressLabel
               : rest == "formatted"   ? Kind::kIgnore
               : c.part != Part::kNone ? Kind::kAddressPart
                                       : Kind::kUnknown;
    }
    return c;
  }
  // Outlook's "Business Street", Thunderbird's "Home ZipCode" and the like.
  for (std::string_view prefix : {"business ", "home ", "other ", "work "}) {
    if (!n.starts_with(prefix)) continue;
    const Part part = address_part(std::string_view(n).substr(prefix.size()));
    if (part == Part::kNone) continue;
    c.kind = Kind::kAddressPart;
    c.part = part;
    c.group = std::string(prefix.substr(0, prefix.size() - 1));
    // Business and Work columns fill one address, grouped as "work".
    if (c.group == "business") c.group = "work";
    return c;
  }
  return c;
}

// The kinds whose presence in the header lets read_csv accept the text as contacts.
bool identifies(Kind k) {
  return k == Kind::kGiven || k == Kind::kFamily || k == Kind::kFormatted ||
         k == Kind::kOrganization || k == Kind::kEmail || k == Kind::kPhone ||
         k == Kind::kPhoneValue;
}

// Each piece is trimmed, and there is always at least one piece. For example, "a ::: b" gives
// {"a","b"}, while "" gives {""}.
std::vector<std::string> split_on(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(sep, start);
    out.push_back(trim_blanks(text.substr(start, at == std::string_view::npos ? at : at - start)));
    if (at == std::string_view::npos) break;
    start = at + sep.size();
  }
  return out;
}

void set_part(PostalAddress& a, Part part, const std::string& v) {
  // Street columns add lines in column order, so Street then Street 2 give two lines. For every
  // other part, the last column wins.
  auto add_line = [&](std::string& to) { to += (to.empty() ? "" : "\n") + v; };
  switch (part) {
    case Part::kStreet:
    case Part::kStreet2:
    case Part::kStreet3:
      add_line(a.street);
      break;
    case Part::kCity:
      a.city = v;
      break;
    case Part::kRegion:
      a.region = v;
      break;
    case Part::kPostal:
      a.postal_code = v;
      break;
    case Part::kCountry:
      a.country = v;
      break;
    case Part::kPoBox:
      a.po_box = v;
      break;
    case Part::kExtended:
      a.extended = v;
      break;
    case Part::kNone:
      break;
  }
}

// Builds one Entry from a row, using the columns that classify built from the header.
Entry read_row(const std::vector<Column>& columns, const Row& row, const std::string& source) {
  Entry e;
  e.source = source;
  e.line = row.line;
  // Label columns are read in a first pass so that a value column finds its group's label even
  // when the label column comes after it.
  std::map<std::string, std::string> phone_labels, custom_labels, address_labels;
  for (std::size_t i = 0; i < columns.size() && i < row.fields.size(); ++i) {
    const Column& c = columns[i];
    if (c.kind == Kind::kPhoneLabel) phone_labels[c.group] = trim_blanks(row.fields[i]);
    if (c.kind == Kind::kCustomLabel) custom_labels[c.group] = trim_blanks(row.fields[i]);
    if (c.kind == Kind::kAddressLabel) address_labels[c.group] = trim_blanks(row.fields[i]);
  }
  std::vector<std::string> address_order;
  std::map<std::string, PostalAddress> addresses;
  std::string year, month, day;
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    const std::string& raw = row.fields[i];
    // Every value is trimmed and skipped when blank. Notes and Google labels use the untrimmed
    // text, so note lines keep their blanks.
    const std::string v = trim_blanks(raw);
    if (v.empty()) continue;
    // A field beyond the header is kept in left_out with its 1-based column number.
    if (i >= columns.size()) {
      e.left_out.push_back("column " + std::to_string(i + 1) + " (past the header): " + v);
      continue;
    }
    const Column& c = columns[i];
    switch (c.kind) {
      case Kind::kUnknown:
        e.left_out.push_back(trim_blanks(c.name) + ": " + v);
        break;
      case Kind::kIgnore:
      case Kind::kPhoneLabel:
      case Kind::kCustomLabel:
      case Kind::kAddressLabel:
        break;
      case Kind::kGiven:
        e.given = v;
        break;
      case Kind::kAdditional:
        e.additional = v;
        break;
      case Kind::kFamily:
        e.family = v;
        break;
      case Kind::kFormatted:
        e.formatted_name = v;
        break;
      case Kind::kPrefix:
        e.prefix = v;
        break;
      case Kind::kSuffix:
        e.suffix = v;
        break;
      case Kind::kNickname:
        e.nicknames.push_back(v);
        break;
      case Kind::kOrganization:
        e.organizations.push_back(v);
        break;
      case Kind::kEmail:
        for (const std::string& m : split_on(v, ":::")) e.emails.push_back(m);
        break;
      case Kind::kUrl:
        for (const std::string& u : split_on(v, ":::")) e.urls.push_back(u);
        break;
      case Kind::kBirthday:
        e.birthday = v;
        break;
      case Kind::kBirthYear:
        year = v;
        break;
      case Kind::kBirthMonth:
        month = v;
        break;
      case Kind::kBirthDay:
        day = v;
        break;
      case Kind::kNotes:
        e.notes.push_back(raw);
        break;
      case Kind::kCategories:
        for (const std::string& k : split_on(v, ";")) e.categories.push_back(k);
        break;
      case Kind::kLabels:
        // Each piece is trimmed by split_on; pieces that begin with "* " are dropped.
        for (const std::string& k : split_on(raw, ":::")) {
          if (!k.starts_with("* ")) e.categories.push_back(k);  // Google's own groups
        }
        break;
      case Kind::kPhone: {
        Phone p;
        p.number = v;
        p.types = c.types;
        p.label = c.label;
        e.phones.push_back(p);
        break;
      }
      case Kind::kPhoneValue:
        // Several numbers in one cell, joined by ":::", become separate telephones that share the
        // group's label.
        for (const std::string& number : split_on(v, ":::")) {
          Phone p;
          p.number = number;
          // A group without a label column gets an empty label, because operator[] inserts one.
          p.label = phone_labels[c.group];
          if (p.label.starts_with("* ")) p.label = p.label.substr(2);
          e.phones.push_back(p);
        }
        break;
      case Kind::kAddressPart:
        // The first part of a group fixes its place in the list and its label. The label comes
        // from its label column if there is one; otherwise numbered "address n" groups get none
        // and prefixed groups get the prefix, such as "home" or "work".
        if (!addresses.contains(c.group)) {
          address_order.push_back(c.group);
          addresses[c.group].label = address_labels.contains(c.group) ? address_labels[c.group]
                                     : c.group.starts_with("address") ? ""
                                                                      : c.group;
        }
        set_part(addresses[c.group], c.part, v);
        break;
      case Kind::kCustomValue: {
        const std::string label = custom_labels[c.group];
        // "Updated" and "Kardolin" are the two labels that write_csv_row uses. Kardolin lines are
        // split at their first '=', so a value may hold '='; lines without '=' are skipped.
        if (equals_ignoring_case(label, "Updated")) {
          e.revision = v;
        } else if (equals_ignoring_case(label, "Kardolin")) {
          for (std::string_view line : split_lines(raw)) {
            const auto eq = line.find('=');
            if (eq != std::string_view::npos) {
              e.exact.emplace_back(std::string(line.substr(0, eq)),
                                   std::string(line.substr(eq + 1)));
            }
          }
        } else {
          e.left_out.push_back((label.empty() ? trim_blanks(c.name) : label) + ": " + v);
        }
        break;
      }
    }
  }
  for (const std::string& g : address_order) e.addresses.push_back(addresses[g]);
  if (!year.empty() || !month.empty() || !day.empty()) {
    // For example, year 1980, month 3 and day 7 give "1980-03-07", while no year gives "--03-07".
    // These parts override a Birthday column.
    auto two = [](const std::string& s) { return s.size() == 1 ? "0" + s : s; };
    e.birthday = (year.empty() ? "-" : year) + "-" + two(month) + "-" + two(day);
  }
  return e;
}

// Appends one field, in double quotes (doubled inside) when it holds a separator, a quote
// or a line end, or begins or ends with a blank.
void append_field(std::string_view v, std::string& out) {
  // Only the comma counts as a separator here, since write_csv_row always separates with commas.
  const bool quote =
      std::any_of(v.begin(), v.end(),
                  [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }) ||
      (!v.empty() && (v.front() == ' ' || v.back() == ' '));
  if (!quote) {
    out.append(v);
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

// The first row read is the header; a text without rows produces no entry and no error.
void read_csv(Lines& in, const std::string& source, const EntrySink& take) {
  Rows rows(in);
  Row header;
  if (!rows.next(header)) return;
  std::vector<Column> columns;
  bool known = false;
  for (const std::string& h : header.fields) {
    columns.push_back(classify(h));
    // A header without any name, organisation, e-mail or telephone column fails with a ParseError
    // that lists its columns.
    known = known || identifies(columns.back().kind);
  }
  if (!known) {
    std::string list;
    for (const std::string& h : header.fields) {
      list += (list.empty() ? "\"" : ", \"") + shown_utf8(h) + "\"";
    }
    throw ParseError(header.line,
                     "the header names no column kdtool knows (a name, organisation, e-mail or "
                     "telephone column); its columns are " +
                         list);
  }
  // A row shorter than the header leaves the remaining columns unread.
  for (Row row; rows.next(row);) take(read_row(columns, row, source));
}

// 22 columns in all, whose order must match the cells that write_csv_row appends.
std::string csv_header() {
  return "First Name,Last Name,Organization Name,Labels,Notes,Phone 1 - Label,Phone 1 - Value,"
         "Phone 2 - Label,Phone 2 - Value,Phone 3 - Label,Phone 3 - Value,Address 1 - Label,"
         "Address 1 - Street,Address 1 - Extended Address,Address 1 - City,Address 1 - Region,"
         "Address 1 - Postal Code,Address 1 - Country,Custom Field 1 - Label,"
         "Custom Field 1 - Value,Custom Field 2 - Label,Custom Field 2 - Value\r\n";
}

std::string write_csv_row(const Entry& e) {
  std::string line;
  line.reserve(256);
  bool first = true;
  auto cell = [&](std::string_view v) {
    if (!first) line += ',';
    first = false;
    append_field(v, line);
  };
  cell(e.given);
  cell(e.family);
  cell(e.organizations.empty() ? std::string_view() : std::string_view(e.organizations[0]));
  std::string joined;
  // Joined with " ::: ", which read_row splits and trims back into separate keywords.
  for (std::size_t i = 0; i < e.categories.size(); ++i) {
    joined.append(i > 0 ? " ::: " : "").append(e.categories[i]);
  }
  cell(joined);
  joined.clear();
  // All notes share one cell, separated by newlines, which append_field then quotes.
  for (const std::string& n : e.notes) joined.append(joined.empty() ? "" : "\n").append(n);
  cell(joined);
  // Always three label and value pairs; a telephone without its own label gets one built from its
  // types, and further telephones are not written.
  for (std::size_t i = 0; i < 3; ++i) {
    if (i < e.phones.size()) {
      const Phone& p = e.phones[i];
      cell(p.label.empty() ? phone_label(p.types) : p.label);
      cell(p.number);
    } else {
      cell({});
      cell({});
    }
  }
  // Only the first address is written, and its label goes first to match "Address 1 - Label".
  if (!e.addresses.empty()) {
    const PostalAddress& a = e.addresses[0];
    for (const std::string* s :
         {&a.label, &a.street, &a.extended, &a.city, &a.region, &a.postal_code, &a.country}) {
      cell(*s);
    }
  } else {
    for (int i = 0; i < 7; ++i) cell({});
  }
  // The label stays empty when there is no revision, so the cell pair stays empty.
  cell(e.revision.empty() ? "" : "Updated");
  cell(e.revision);
  joined.clear();
  for (const auto& [name, value] : e.exact) {
    joined.append(joined.empty() ? "" : "\n").append(name).append("=").append(value);
  }
  // The exact values go out as name=value lines, which read_row's "Kardolin" branch reads back.
  cell(joined.empty() ? "" : "Kardolin");
  cell(joined);
  return line + "\r\n";
}

}  // namespace kd::interchange
