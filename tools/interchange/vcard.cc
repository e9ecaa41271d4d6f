/*
 * Reads vCard text, including 2.1's bare parameters and quoted-printable values, into Entry
 * values, and writes an Entry back as a 3.0 or 4.0 card. Reading runs from Lines through Unfolded,
 * which joins continuation lines, and parse_property, which splits off the group, name and
 * parameters and decodes the value. CardReader then files each property into the Entry and
 * attaches grouped X-ABLabel labels once the card ends. read_vcards drives this, tracks BEGIN/END
 * nesting and hands each finished Entry to the sink. Writing builds one content line at a time,
 * escapes the text parts and folds each line at 75 bytes with CRLF endings.
 */
#include "tools/interchange/vcard.h"

#include <algorithm>
#include <map>
#include <optional>

#include "tools/interchange/codec.h"
#include "tools/interchange/mapping.h"
#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

// ---------------------------------------------------------------- reading

struct Property {
  // Number of the logical line, used in error messages.
  int line = 0;
  std::string group;                                        // upper case, empty without one
  std::string name;                                         // upper case
  // A key may repeat: a comma list gives one pair per value.
  std::vector<std::pair<std::string, std::string>> params;  // key upper case
  // TYPE values and 2.1 bare words, plus "pref" when a PREF parameter is present.
  std::vector<std::string> types;                           // lower case
  // Callers split on unescaped separators before unescaping, so an escaped ';' or ',' never splits
  // a component.
  std::string value;                                        // decoded to UTF-8, still escaped
  // Set for base64 values, whose bytes are counted but not kept; value then stays empty.
  bool binary = false;
  std::size_t bytes = 0;  // size of a binary value

  // The first value for `key`, or empty; an empty value and a missing key look the same.
  std::string param(std::string_view key) const {
    for (const auto& [k, v] : params) {
      if (k == key) return v;
    }
    return {};
  }
  bool has_type(std::string_view t) const {
    return std::find(types.begin(), types.end(), t) != types.end();
  }
};

// Splits at `sep` outside double quotes.
std::vector<std::string_view> split_outside_quotes(std::string_view s, char sep) {
  // Each '"' toggles quoting, with no escapes. There is always at least one part, so an empty
  // string gives one empty part.
  std::vector<std::string_view> parts;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (s[i] == sep && !quoted) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(s.substr(start));
  return parts;
}

std::string unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// Splits an escaped value at unescaped `sep`.
std::vector<std::string> split_escaped(std::string_view s, char sep) {
  // Backslash pairs are copied whole, escape included, so the parts can still be unescaped;
  // "a\;b;c" gives "a\;b" and "c". Starting with one part means parts[0] always exists.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      parts.back() += s[i];
      parts.back() += s[++i];
    } else if (s[i] == sep) {
      parts.emplace_back();
    } else {
      parts.back() += s[i];
    }
  }
  return parts;
}

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char n = s[i + 1];
    if (n == 'n' || n == 'N') {
      out += '\n';
    } else if (n == ',' || n == ';' || n == '\\' || n == ':') {
      out += n;
    } else {
      out += '\\';
      out += n;
    }
    ++i;
  }
  return out;
}

// Looks only before the first colon (the whole line if there is none), so a value that contains
// the word does not count.
bool is_quoted_printable(std::string_view line) {
  const auto colon = line.find(':');
  const std::string head = to_upper(line.substr(0, colon));
  return head.find("QUOTED-PRINTABLE") != std::string::npos;
}

struct LogicalLine {
  int number = 0;
  std::string text;
};

// Physical lines joined as they come: a line that begins with a blank or tab continues
// the one before it; a quoted-printable value whose line ends in "=" goes on in the next
// line. An empty line is a line of its own, which nothing continues.
class Unfolded {
 public:
  explicit Unfolded(Lines& in) : in_(in) {}

  // One line of lookahead lives in ahead_: a continuation is known only by reading the line after,
  // and a line that is not one is kept for the next call.
  bool next(LogicalLine& out) {
    if (!ahead_) {
      std::string_view line;
      if (!in_.next(line)) return false;
      ahead_ = LogicalLine{in_.number(), std::string(line)};
    }
    out = std::move(*ahead_);
    ahead_.reset();
    std::string_view line;
    while (!out.text.empty() && in_.next(line)) {
      // Soft line break: the '=' goes and the next physical line is appended whole, a leading
      // blank included, since that blank is data.
      if (is_quoted_printable(out.text) && out.text.back() == '=') {
        out.text.pop_back();
        out.text += line;
      } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
        // Only the single leading blank or tab is removed.
        out.text += line.substr(1);
      } else {
        ahead_ = LogicalLine{in_.number(), std::string(line)};
        break;
      }
    }
    return true;
  }

 private:
  Lines& in_;
  std::optional<LogicalLine> ahead_;
};

// A named charset other than UTF-8 is tried first; an unknown name falls back to
// decode_file_text's UTF-8 or Windows-1252 reading.
std::string decode_text(std::string_view bytes, const std::string& charset) {
  if (!charset.empty() && !equals_ignoring_case(charset, "utf-8")) {
    if (auto text = to_utf8(bytes, charset)) return *text;
  }
  return decode_file_text(bytes);
}

Property parse_property(const LogicalLine& l) {
  std::string_view text = l.text;
  // The first colon outside a quoted parameter value ends the name and parameters.
  std::size_t colon = std::string_view::npos;
  // Quotes toggle so that a ':' inside a quoted parameter value does not end the head.
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) {
    throw ParseError(
        l.number, "a line without ':' inside a card: \"" + shown_utf8(text.substr(0, 40)) + "\"");
  }
  Property p;
  p.line = l.number;
  // head[0] exists even for an empty head, because the splitter always returns one part.
  const std::vector<std::string_view> head = split_outside_quotes(text.substr(0, colon), ';');
  std::string_view name = head[0];
  // The group is what precedes the first '.': "item1.TEL" gives group ITEM1 and name TEL.
  if (const auto dot = name.find('.'); dot != std::string_view::npos) {
    p.group = to_upper(name.substr(0, dot));
    name = name.substr(dot + 1);
  }
  p.name = to_upper(trim_blanks(name));
  if (p.name.empty()) throw ParseError(l.number, "a property without a name");
  for (std::size_t i = 1; i < head.size(); ++i) {
    const std::string_view param = head[i];
    const auto eq = param.find('=');
    if (eq == std::string_view::npos) {  // 2.1: a bare type or encoding
      const std::string bare = to_upper(trim_blanks(param));
      // A bare word naming an encoding becomes ENCODING; any other becomes a type, so
      // TEL;HOME;VOICE gives types home and voice.
      if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT") {
        p.params.emplace_back("ENCODING", bare);
      } else if (!bare.empty()) {
        p.types.push_back(to_lower(bare));
      }
      continue;
    }
    const std::string key = to_upper(trim_blanks(param.substr(0, eq)));
    if (key == "TYPE") {  // TYPE=home,voice and TYPE="home,voice" alike
      const std::string types = unquote(trim_blanks(param.substr(eq + 1)));
      for (std::string_view t : split_outside_quotes(types, ',')) {
        p.types.push_back(to_lower(unquote(trim_blanks(t))));
      }
      continue;
    }
    for (std::string_view v : split_outside_quotes(param.substr(eq + 1), ',')) {
      p.params.emplace_back(key, unquote(trim_blanks(v)));
    }
  }
  // PREF is turned into the type pref, so later code tests only has_type("pref").
  if (p.param("PREF").size() > 0) p.types.push_back("pref");
  std::string raw(text.substr(colon + 1));
  const std::string encoding = to_upper(p.param("ENCODING"));
  if (encoding == "QUOTED-PRINTABLE") {
    raw = quoted_printable_decode(raw);
  } else if (encoding == "B" || encoding == "BASE64") {
    const auto decoded = base64_decode(raw);
    p.binary = true;
    // If base64 decoding fails, the encoded size is reported instead.
    p.bytes = decoded ? decoded->size() : raw.size();
    return p;
  }
  // Quoted-printable is undone before the charset, which applies to the decoded bytes.
  p.value = decode_text(raw, p.param("CHARSET"));
  return p;
}

std::string short_text(std::string_view value) {
  std::string v = trim_blanks(value);
  // Caps report text at 60 bytes: 57 kept plus "...".
  if (v.size() > 60) v = v.substr(0, 57) + "...";
  return v;
}

class CardReader {
 public:
  CardReader(const std::string& source, int line) {
    entry_.source = source;
    entry_.line = line;
  }

  void take(const Property& p) {
    const std::string& n = p.name;
    // Binary values and these media or key properties are only reported as left out, by size or by
    // link.
    if (p.binary || n == "PHOTO" || n == "LOGO" || n == "SOUND" || n == "KEY") {
      if (p.binary) {
        entry_.left_out.push_back(n + " (" + std::to_string(p.bytes) + " bytes)");
      } else if (starts_with_ignoring_case(p.value, "data:")) {
        entry_.left_out.push_back(n + " (" + std::to_string(p.value.size()) + " bytes of data)");
      } else {
        entry_.left_out.push_back(n + " (a link: " + short_text(p.value) + ")");
      }
      return;
    }
    if (n == "FN") {
      entry_.formatted_name = unescape(p.value);
    } else if (n == "N") {
      // N's parts are family, given, additional, prefix and suffix; each may be a comma list
      // joined with blanks, empty items dropped. "Roe;Ann,Lee;;Dr.;" gives family Roe, given "Ann
      // Lee", prefix Dr.
      const auto parts = split_escaped(p.value, ';');
      auto part = [&](std::size_t i) {
        if (i >= parts.size()) return std::string();
        std::string joined;
        for (const std::string& item : split_escaped(parts[i], ',')) {
          const std::string t = trim_blanks(unescape(item));
          if (!t.empty()) joined += (joined.empty() ? "" : " ") + t;
        }
        return joined;
      };
      entry_.family = part(0);
      entry_.given = part(1);
      entry_.additional = part(2);
      entry_.prefix = part(3);
      entry_.suffix = part(4);
    } else if (n == "ORG") {
      const auto parts = split_escaped(p.value, ';');
      // Only the first ORG component is stored; non-blank units after it are reported as left out.
      entry_.organizations.push_back(unescape(parts[0]));
      for (std::size_t i = 1; i < parts.size(); ++i) {
        if (!trim_blanks(parts[i]).empty()) {
          entry_.left_out.push_back("organisation unit " + unescape(parts[i]));
        }
      }
    } else if (n == "ADR") {
      const auto parts = split_escaped(p.value, ';');
      auto part = [&](std::size_t i) { return i < parts.size() ? unescape(parts[i]) : ""; };
      PostalAddress a;
      a.po_box = part(0);
      a.extended = part(1);
      a.street = part(2);
      a.city = part(3);
      a.region = part(4);
      a.postal_code = part(5);
      a.country = part(6);
      a.preferred = p.has_type("pref");
      // The first type that is neither pref nor a delivery kind becomes the label:
      // ADR;TYPE=pref,home gives home.
      for (const std::string& t : p.types) {
        if (t != "pref" && t != "postal" && t != "parcel" && t != "dom" && t != "intl") {
          a.label = t;
          break;
        }
      }
      // Records the index the address is about to get, so an X-ABLabel of the same group can find
      // it; a later ADR in that group replaces the index.
      groups_[p.group].address = entry_.addresses.size();
      entry_.addresses.push_back(a);
    } else if (n == "TEL") {
      Phone ph;
      ph.number = trim_blanks(unescape(p.value));
      if (starts_with_ignoring_case(ph.number, "tel:")) ph.number = ph.number.substr(4);
      for (const std::string& t : p.types) {
        // pref and voice are not kept among the types; pref is carried by preferred instead.
        if (t != "pref" && t != "voice") ph.types.push_back(t);
      }
      ph.preferred = p.has_type("pref");
      groups_[p.group].phone = entry_.phones.size();
      entry_.phones.push_back(ph);
    } else if (n == "EMAIL") {
      entry_.emails.push_back(unescape(p.value));
    } else if (n == "URL") {
      entry_.urls.push_back(unescape(p.value));
    } else if (n == "BDAY") {
      entry_.birthday = unescape(p.value);
    } else if (n == "NICKNAME") {
      for (const std::string& item : split_escaped(p.value, ',')) {
        entry_.nicknames.push_back(unescape(item));
      }
    } else if (n == "CATEGORIES") {
      for (const std::string& item : split_escaped(p.value, ',')) {
        entry_.categories.push_back(trim_blanks(unescape(item)));
      }
    } else if (n == "NOTE") {
      entry_.notes.push_back(unescape(p.value));
    } else if (n == "REV") {
      entry_.revision = unescape(p.value);
    } else if (n == "X-ABLABEL") {
      // Labels wait until finish, since X-ABLabel may come before or after the property it names.
      labels_.emplace_back(p.group, apple_label(unescape(p.value)));
    } else if (n.starts_with("X-KARDOLIN-")) {
      // The name after the 11-byte prefix, dashes back to underscores: the reverse of
      // write_vcard's spelling.
      std::string field = n.substr(11);
      std::replace(field.begin(), field.end(), '-', '_');
      entry_.exact.emplace_back(field, unescape(p.value));
    } else if (n == "VERSION" || n == "PRODID" || n == "UID" || n == "KIND" || n == "SOURCE" ||
               n == "NAME" || n == "PROFILE" || n == "CLIENTPIDMAP" || n == "LABEL" ||
               n == "SORT-STRING" || n == "X-ABUID" || n == "X-ABSHOWAS" || n == "X-ABADR") {
      // Bookkeeping of the writer, or a second spelling of what is read elsewhere.
    } else {
      entry_.left_out.push_back(n + ": " + short_text(unescape(p.value)));
    }
  }

  void note_embedded_card() { entry_.left_out.push_back("a card inside the card (AGENT)"); }

  Entry finish() {
    // Ungrouped properties all share the empty key, so a label without a group is skipped rather
    // than put on the last ungrouped phone or address.
    for (const auto& [group, label] : labels_) {
      const auto it = groups_.find(group);
      if (group.empty() || it == groups_.end()) continue;
      if (it->second.phone) entry_.phones[*it->second.phone].label = label;
      if (it->second.address) entry_.addresses[*it->second.address].label = label;
    }
    return std::move(entry_);
  }

 private:
  struct Grouped {
    std::optional<std::size_t> phone;
    std::optional<std::size_t> address;
  };
  Entry entry_;
  // Group name to the phone and address last seen in that group.
  std::map<std::string, Grouped> groups_;
  std::vector<std::pair<std::string, std::string>> labels_;
};

bool is_begin(std::string_view text) {
  return equals_ignoring_case(trim_blanks(text), "BEGIN:VCARD");
}
bool is_end(std::string_view text) { return equals_ignoring_case(trim_blanks(text), "END:VCARD"); }

// ---------------------------------------------------------------- writing

// Appends `s` escaped: backslash, comma and semicolon get a backslash, a line end is
// "\\n" (a CR is dropped).
void escape_into(std::string_view s, std::string& out) {
  // Each plain run is copied in one append before the special character is handled; ':' is not
  // escaped.
  while (!s.empty()) {
    const auto special = std::find_if(s.begin(), s.end(), [](char c) {
      return c == '\\' || c == ',' || c == ';' || c == '\n' || c == '\r';
    });
    const auto plain = static_cast<std::size_t>(special - s.begin());
    out.append(s.substr(0, plain));
    if (special == s.end()) return;
    const char c = *special;
    if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += '\\';
      out += c;
    }
    s.remove_prefix(plain + 1);
  }
}

// Appends a content line folded at 75 bytes, never inside a UTF-8 sequence.
void append_line(std::string& out, std::string_view line) {
  if (line.size() <= 75) {
    out.append(line).append("\r\n");
    return;
  }
  // The first physical line holds 75 bytes, each continuation 74 plus its blank: 200 bytes go out
  // as 75, 74 and 51.
  std::size_t limit = 75;
  while (line.size() > limit) {
    std::size_t cut = limit;
    while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    limit = 74;  // the blank that starts a continuation counts
  }
  out.append(line);
  out += "\r\n";
}

// 3.0 writes types in upper case, 4.0 as stored.
std::string type_list(const std::vector<std::string>& types, VcardVersion v) {
  std::string out;
  for (const std::string& t : types) {
    out += (out.empty() ? "" : ",") + (v == VcardVersion::k30 ? to_upper(t) : t);
  }
  return out;
}

// The digits of a ten-digit North American number, or empty.
std::string ten_digits(std::string_view number) {
  // Only digits, blanks, parentheses and dashes are allowed; a '+', a dot or an 11-digit number
  // gives empty, and the number is then written as text.
  std::string d;
  for (char c : number) {
    if (c >= '0' && c <= '9') {
      d += c;
    } else if (c != ' ' && c != '(' && c != ')' && c != '-') {
      return {};
    }
  }
  return d.size() == 10 ? d : std::string();
}

}  // namespace

void read_vcards(Lines& in, const std::string& source, const EntrySink& take) {
  std::optional<CardReader> card;
  int begun = 0;
  int depth = 0;  // cards inside a card (2.1 AGENT)
  Unfolded lines(in);
  for (LogicalLine l; lines.next(l);) {
    // Blank lines are skipped everywhere, between cards and inside them.
    if (trim_blanks(l.text).empty()) continue;
    if (!card) {
      // Outside a card only BEGIN:VCARD is accepted; the error shows up to 40 bytes of the line
      // found.
      if (!is_begin(l.text)) {
        throw ParseError(l.number, "expected BEGIN:VCARD, found \"" +
                                       shown_utf8(trim_blanks(l.text).substr(0, 40)) + "\"");
      }
      card.emplace(source, l.number);
      begun = l.number;
      continue;
    }
    // Inside an embedded card everything is skipped, counting nested BEGIN/END, so the outer card
    // resumes after the matching END.
    if (depth > 0) {
      if (is_begin(l.text)) ++depth;
      if (is_end(l.text)) --depth;
      continue;
    }
    if (is_begin(l.text)) {
      ++depth;
      card->note_embedded_card();
      continue;
    }
    if (is_end(l.text)) {
      take(card->finish());
      card.reset();
      continue;
    }
    const Property p = parse_property(l);
    if (p.name == "AGENT" && trim_blanks(p.value).empty()) continue;  // its card follows
    card->take(p);
  }
  // Input ending inside a card is reported at the line where that card began.
  if (card) throw ParseError(begun, "the card that begins here has no END:VCARD");
}

// Removes the 4-byte wrapper at each end of Apple's built-in labels, so "_$!<Mobile>!$_" gives
// "Mobile"; other labels come back trimmed.
std::string apple_label(std::string_view label) {
  std::string l = trim_blanks(label);
  if (l.starts_with("_$!<") && l.ends_with(">!$_")) l = l.substr(4, l.size() - 8);
  return l;
}

std::string write_vcard(const Entry& e, VcardVersion v) {
  const bool v4 = v == VcardVersion::k40;
  std::string out;
  out.reserve(512);
  // One content line at a time: its parts as they are (`raw`) or escaped (`text`).
  std::string line;
  // Both helpers append to the current line and return it; end() folds the line into `out` and
  // clears it.
  auto raw = [&](std::string_view part) -> auto& { return line.append(part); };
  auto text = [&](std::string_view part) -> auto& {
    escape_into(part, line);
    return line;
  };
  auto end = [&] {
    append_line(out, line);
    line.clear();
  };
  append_line(out, "BEGIN:VCARD");
  append_line(out, v4 ? "VERSION:4.0" : "VERSION:3.0");
  append_line(out, "PRODID:-//Kardolin//kdtool//EN");
  if (!e.uid.empty()) {
    raw("UID:");
    raw(e.uid);
    end();
  }
  // A card with no personal name but an organisation gets KIND:org in 4.0, which 3.0 lacks.
  const bool person = !e.family.empty() || !e.given.empty();
  if (v4 && !person && !e.organizations.empty()) append_line(out, "KIND:org");
  // FN and N are always written, even when empty.
  raw("FN:");
  text(e.formatted_name);
  end();
  raw("N:");
  text(e.family);
  raw(";");
  text(e.given);
  // N's additional names, prefixes and suffixes go out empty.
  raw(";;;");
  end();
  for (const std::string& org : e.organizations) {
    raw("ORG:");
    text(org);
    end();
  }
  for (const PostalAddress& a : e.addresses) {
    raw("ADR:");
    // The seven ADR components in vCard order; the ';' between them is raw, so only their contents
    // are escaped.
    for (const std::string* part :
         {&a.po_box, &a.extended, &a.street, &a.city, &a.region, &a.postal_code, &a.country}) {
      if (part != &a.po_box) raw(";");
      text(*part);
    }
    end();
  }
  int item = 0;
  for (const Phone& p : e.phones) {
    std::string group;
    // A label that phone_label would derive from the types anyway is not written. Otherwise TEL
    // and its X-ABLabel share a fresh group item1, item2, ..., which the reader pairs again in
    // finish.
    if (!p.label.empty() && phone_label(p.types) != p.label)
      group = "item" + std::to_string(++item) + ".";
    raw(group);
    raw("TEL");
    if (!p.types.empty()) {
      raw(";TYPE=");
      raw(type_list(p.types, v));
    }
    // 4.0 writes a ten-digit number as a tel URI: "(555) 123-4567" gives tel:+1-555-123-4567;
    // other numbers go out as escaped text.
    const std::string digits = ten_digits(p.number);
    if (v4 && !digits.empty()) {
      raw(";VALUE=uri:tel:+1-");
      raw(std::string_view(digits).substr(0, 3));
      raw("-");
      raw(std::string_view(digits).substr(3, 3));
      raw("-");
      raw(std::string_view(digits).substr(6));
    } else {
      raw(":");
      text(p.number);
    }
    end();
    if (!group.empty()) {
      raw(group);
      raw("X-ABLabel:");
      text(p.label);
      end();
    }
  }
  if (!e.categories.empty()) {
    raw("CATEGORIES:");
    for (std::size_t i = 0; i < e.categories.size(); ++i) {
      if (i > 0) raw(",");
      text(e.categories[i]);
    }
    end();
  }
  for (const std::string& note : e.notes) {
    raw("NOTE:");
    text(note);
    end();
  }
  // Only a 10-byte revision, read as YYYY-MM-DD, is written: 4.0 takes the basic form with
  // T000000Z, and 3.0 the extended form with T00:00:00Z.
  if (e.revision.size() == 10) {
    const std::string_view r = e.revision;
    if (v4) {
      raw("REV:");
      raw(r.substr(0, 4));
      raw(r.substr(5, 2));
      raw(r.substr(8, 2));
      raw("T000000Z");
    } else {
      raw("REV:");
      raw(r);
      raw("T00:00:00Z");
    }
    end();
  }
  for (const auto& [field, value] : e.exact) {
    raw("X-KARDOLIN-");
    // The replace starts where the field name begins, so underscores become dashes only in the
    // name and the prefix stays untouched.
    const std::size_t name = line.size();
    raw(field);
    std::replace(line.begin() + static_cast<std::ptrdiff_t>(name), line.end(), '_', '-');
    raw(":");
    text(value);
    end();
  }
  append_line(out, "END:VCARD");
  return out;
}

}  // namespace kd::interchange
