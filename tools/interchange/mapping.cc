/*
 * Turns an Entry into fixed-width CP437 field values for a table, and field values back into an
 * Entry. Mapper::run fills names, address, telephones, keywords and notes, collects everything
 * that has no field of its own as extra text, places that text on the note lines the notes left
 * free, sets the updated date, and last applies the entry's exact values. Every change to a value
 * (transliterated, shortened, wrapped, moved, left out) is recorded as a Remark on a field, or on
 * kFieldCount when it belongs to no field. A Mapper keeps its result in out_ and gives it away
 * from run, so each entry gets a fresh Mapper through map_entry.
 */
#include "tools/interchange/mapping.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/terminal/cp437.h"
#include "tools/interchange/codec.h"
#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

// Each part is trimmed and blank parts are skipped, so no separator doubles up: {" Ann ", "",
// "Lee"} joined by " " gives "Ann Lee".
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    const std::string t = trim_blanks(p);
    if (t.empty()) continue;
    if (!out.empty()) out += separator;
    out += t;
  }
  return out;
}

std::string quoted_utf8(std::string_view s) { return "\"" + shown_utf8(s) + "\""; }
std::string quoted_cp437(std::string_view s) { return "\"" + shown_cp437(s) + "\""; }

// Remarks about fields of one group give way when an exact value replaces that group.
int group_of(Field f) {
  // The group numbers 0 to 8 index the nine flags in exact(); with four fields per telephone, the
  // first telephone's fields fall in group 2, the next in 3, and so on.
  if (f == kCompany || f == kFirstName || f == kLastName) return 0;
  if (f >= kAddress1 && f <= kZip2) return 1;
  if (f >= kPh1Area && f <= kPh3Note) return 2 + (f - kPh1Area) / 4;
  if (f == kUpdated) return 5;
  if (f >= kKey1 && f <= kKey6) return 6;
  if (f >= kNote1 && f <= kNote3) return 7;
  return 8;
}

bool is_us_country(std::string_view country) {
  const std::string c = to_lower(trim_blanks(country));
  return c == "us" || c == "usa" || c == "u.s.a." || c == "u.s." || c == "united states" ||
         c == "united states of america";
}

// A US ZIP: five digits, optionally a dash or blank and four more.
std::optional<std::pair<std::string, std::string>> us_zip(std::string_view code) {
  // "12345" gives ("12345", ""), "123456789" and "12345-6789" give ("12345", "6789"); "1234" or
  // "12345-678" is not a ZIP.
  const std::string t = trim_blanks(code);
  auto digits = [&](std::size_t from, std::size_t n) {
    if (t.size() < from + n) return false;
    return std::all_of(t.begin() + static_cast<long>(from), t.begin() + static_cast<long>(from + n),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  if (t.size() == 5 && digits(0, 5)) return std::make_pair(t, std::string());
  if (t.size() == 9 && digits(0, 9)) return std::make_pair(t.substr(0, 5), t.substr(5));
  if (t.size() == 10 && digits(0, 5) && (t[5] == '-' || t[5] == ' ') && digits(6, 4)) {
    return std::make_pair(t.substr(0, 5), t.substr(6));
  }
  return std::nullopt;
}

class Mapper {
 public:
  Mapper(const Widths& widths, std::string_view today) : widths_(widths), today_(today) {}

  // The order matters: notes() must run before place_extras(), since extras take the note lines
  // after those the notes used, and exact() must run last, so that its values overwrite and its
  // groups drop the remarks made before.
  Mapped run(const Entry& e) {
    names(e);
    address(e);
    phones(e);
    keywords(e);
    notes(e);
    for (const std::string& v : e.emails) extra("E-mail: " + trim_blanks(v));
    for (const std::string& v : e.urls) extra("URL: " + trim_blanks(v));
    if (!trim_blanks(e.birthday).empty()) extra("Birthday: " + trim_blanks(e.birthday));
    for (const std::string& v : e.nicknames) {
      if (!trim_blanks(v).empty()) extra("Nickname: " + trim_blanks(v));
    }
    // Extras fill note lines in the order they are added here (address overflow from address()
    // comes first of all), so when note lines run out the later ones are the ones left out.
    for (const std::string& v : further_numbers_) extra(v);
    for (const std::string& v : further_addresses_) extra(v);
    for (const std::string& v : other_numbers_) extra(v);
    place_extras();
    updated(e);
    // These remarks are on kFieldCount, so exact() never removes them.
    for (const std::string& what : e.left_out) left_out(kFieldCount, shown_utf8(what));
    exact(e);
    return std::move(out_);
  }

 private:
  void remark(Field f, std::string text) { out_.remarks.push_back({f, std::move(text)}); }
  void left_out(Field f, const std::string& what) { remark(f, "left out: " + what); }

  // Stores a UTF-8 value into a field: transliterated, shortened, or left out when the
  // table lacks the field.
  void put(Field f, std::string_view utf8, std::string_view what) {
    // A value that is blank after trimming stores nothing and makes no remark.
    const std::string v = trim_blanks(utf8);
    if (v.empty()) return;
    if (widths_[f] == 0) {
      left_out(f, std::string(what) + " " + quoted_utf8(v) + " (the table has no " +
                      std::string(field_name(f)) + " field)");
      return;
    }
    bool changed = false;
    std::string b = to_cp437(v, &changed);
    if (changed) {
      remark(f, "transliterated: " + std::string(what) + " " + quoted_utf8(v) + " stored as " +
                    quoted_cp437(b));
    }
    store(f, b, what);
  }

  // `b` is already CP437; the width counts its bytes. With width 5, "Smithson" is remarked and
  // stored as "Smith"; trimming after the cut drops blanks the cut leaves at the end.
  void store(Field f, std::string b, std::string_view what) {
    const auto width = static_cast<std::size_t>(widths_[f]);
    if (b.size() > width) {
      remark(f, "shortened: " + std::string(what) + " " + quoted_cp437(b) + " to " +
                    std::to_string(width) + " characters");
      b.resize(width);
    }
    out_.values[f] = std::string(trimmed(b));
  }

  void names(const Entry& e) {
    // The formatted name is split only when neither name part is given and it differs from the
    // company, so a company-only entry is not read as a person: "Mary Ann Lee" gives given "Mary
    // Ann" and family "Lee", "Cher" gives family "Cher".
    std::string family = trim_blanks(e.family);
    std::string given = join({e.given, e.additional}, " ");
    const std::string company = e.organizations.empty() ? "" : trim_blanks(e.organizations[0]);
    const std::string formatted = trim_blanks(e.formatted_name);
    if (family.empty() && given.empty() && !formatted.empty() && formatted != company) {
      const auto blank = formatted.find_last_of(' ');
      if (blank == std::string::npos) {
        family = formatted;
      } else {
        given = trim_blanks(formatted.substr(0, blank));
        family = formatted.substr(blank + 1);
      }
    }
    put(kLastName, family, "last name");
    put(kFirstName, given, "first name");
    if (!trim_blanks(e.prefix).empty())
      left_out(kFirstName, "name prefix " + quoted_utf8(trim_blanks(e.prefix)));
    if (!trim_blanks(e.suffix).empty())
      left_out(kLastName, "name suffix " + quoted_utf8(trim_blanks(e.suffix)));
    put(kCompany, company, "company");
    for (std::size_t i = 1; i < e.organizations.size(); ++i) {
      if (!trim_blanks(e.organizations[i]).empty()) {
        left_out(kFieldCount,
                 "further organisation " + quoted_utf8(trim_blanks(e.organizations[i])));
      }
    }
  }

  // One line for an address that gets no fields: PO box "12", street "1 Main St\nFlat 2", city
  // "Town", region "CA", postal code "90210", country "US" gives "PO Box 12, 1 Main St, Flat 2,
  // Town, CA 90210, US".
  static std::string address_text(const PostalAddress& a) {
    std::string street;
    for (std::string_view line : split_lines(a.street)) {
      if (!trim_blanks(line).empty()) street += (street.empty() ? "" : ", ") + trim_blanks(line);
    }
    const std::string po = trim_blanks(a.po_box).empty() ? "" : "PO Box " + trim_blanks(a.po_box);
    return join({po, street, a.extended, a.city, join({a.region, a.postal_code}, " "), a.country},
                ", ");
  }

  void address(const Entry& e) {
    if (e.addresses.empty()) return;
    // The first preferred address takes the fields; with none preferred, the first address does.
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < e.addresses.size(); ++i) {
      if (e.addresses[i].preferred) {
        chosen = i;
        break;
      }
    }
    for (std::size_t i = 0; i < e.addresses.size(); ++i) {
      if (i == chosen) continue;
      const std::string text = address_text(e.addresses[i]);
      if (text.empty()) continue;
      const std::string label = trim_blanks(e.addresses[i].label);
      further_addresses_.push_back("Address" + (label.empty() ? "" : " (" + label + ")") + ": " +
                                   text);
    }
    const PostalAddress& a = e.addresses[chosen];
    const std::vector<std::string_view> lines = split_lines(a.street);
    // The first street line goes to Address1; further street lines and the extended part are
    // joined into Address2.
    std::string first = lines.empty() ? "" : trim_blanks(lines[0]);
    std::vector<std::string> second_parts;
    for (std::size_t i = 1; i < lines.size(); ++i) second_parts.emplace_back(lines[i]);
    second_parts.push_back(a.extended);
    std::string second = join(second_parts, ", ");
    std::vector<std::string> overflow;
    // The PO box takes the first empty one of Address1 and Address2, else it becomes an extra; "PO
    // Box " is put in front unless the value already has "box" in any case.
    if (!trim_blanks(a.po_box).empty()) {
      std::string po = trim_blanks(a.po_box);
      if (to_lower(po).find("box") == std::string::npos) po = "PO Box " + po;
      if (first.empty()) {
        first = po;
      } else if (second.empty()) {
        second = po;
      } else {
        overflow.push_back(po);
      }
    }
    std::string other;
    // A US ZIP goes to the two ZIP fields and a US country is dropped; otherwise the postal code
    // and country travel together as text, for example "SW1A 1AA UK".
    if (const auto zip = us_zip(a.postal_code)) {
      put(kZip1, zip->first, "ZIP");
      put(kZip2, zip->second, "ZIP");
      if (is_us_country(a.country)) {
        left_out(kAddress2, "country " + quoted_utf8(trim_blanks(a.country)) + " (a US ZIP)");
      } else {
        other = trim_blanks(a.country);
      }
    } else {
      other = join({a.postal_code, a.country}, " ");
    }
    if (!other.empty()) {
      if (second.empty()) {
        second = other;
      } else {
        overflow.push_back(other);
      }
    }
    put(kAddress1, first, "address");
    put(kAddress2, second, "address");
    put(kCity, a.city, "city");
    put(kState, a.region, "state");
    for (const std::string& o : overflow) extra("Address: " + o);
  }

  // `slot` counts the telephone field groups used. Only a North American number or a blank one
  // (also a bare "tel:") takes a slot; a blank one keeps just its description. Other numbers
  // become note text, and once all kPhones slots are taken further numbers do too.
  void phones(const Entry& e) {
    int slot = 0;
    for (const Phone& p : e.phones) {
      const std::string label =
          trim_blanks(p.label).empty() ? phone_label(p.types) : trim_blanks(p.label);
      const std::string number = trim_blanks(p.number);
      const auto na = north_american(number);
      const bool blank = number.empty() || number == "tel:";
      const std::string as_note =
          "Phone" + (label.empty() ? "" : " (" + label + ")") + ": " + number;
      if (!na && !blank) {
        other_numbers_.push_back(as_note);
        continue;
      }
      if (slot == kPhones) {
        if (!blank)
          further_numbers_.push_back(as_note);
        else if (!label.empty())
          left_out(kFieldCount, "telephone description " + quoted_utf8(label));
        continue;
      }
      if (na) {
        put(phone_area(slot), na->area, "area code");
        put(phone_exchange(slot), na->exchange, "exchange");
        put(phone_number(slot), na->number, "number");
      }
      put(phone_note(slot), label, "telephone description");
      ++slot;
    }
  }

  void keywords(const Entry& e) {
    for (std::size_t i = 0; i < e.categories.size(); ++i) {
      // Categories keep their positions: a blank category among the first kKeys leaves its key
      // field empty.
      if (i < kKeys) {
        put(key_field(static_cast<int>(i)), e.categories[i], "keyword");
      } else if (!trim_blanks(e.categories[i]).empty()) {
        left_out(kFieldCount, "keyword " + quoted_utf8(trim_blanks(e.categories[i])) +
                                  " (six keywords at most)");
      }
    }
  }

  void notes(const Entry& e) {
    // Each note line loses its trailing blanks and tabs and is transliterated; a line wider than
    // the first note field is wrapped at blanks. With width 0 lines are kept whole and then left
    // out below.
    const auto width = static_cast<std::size_t>(widths_[kNote1]);
    for (const std::string& note : e.notes) {
      for (std::string_view line : split_lines(note)) {
        std::string v(line);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
        bool changed = false;
        std::string b = to_cp437(v, &changed);
        if (changed) {
          remark(kNote1,
                 "transliterated: note " + quoted_utf8(v) + " stored as " + quoted_cp437(b));
        }
        if (width == 0 || b.size() <= width) {
          note_lines_.push_back(b);
          continue;
        }
        remark(kNote1, "wrapped: a note line of " + std::to_string(b.size()) +
                           " characters onto several note lines");
        wrap_note_line(b, width, note_lines_);
      }
    }
    while (!note_lines_.empty() && trimmed(note_lines_.back()).empty()) note_lines_.pop_back();
    // `store` rather than `put`, as the lines are already CP437; it still cuts each line to its
    // own field's width.
    for (std::size_t i = 0; i < note_lines_.size(); ++i) {
      if (i < kNotes && widths_[note_field(static_cast<int>(i))] > 0) {
        store(note_field(static_cast<int>(i)), note_lines_[i], "note");
      } else {
        left_out(kNote1, "note line " + quoted_cp437(note_lines_[i]) + " (no free note line)");
      }
    }
  }

  void extra(std::string text) { extras_.push_back(std::move(text)); }

  // With two note lines used, extras start at the third note field; note fields of width 0 are
  // passed over, and once kNotes is reached every remaining extra is left out.
  void place_extras() {
    std::size_t next = note_lines_.size();
    for (const std::string& text : extras_) {
      while (next < kNotes && widths_[note_field(static_cast<int>(next))] == 0) ++next;
      if (next >= kNotes) {
        left_out(kNote1, quoted_utf8(text) + " (no free note line)");
        continue;
      }
      const Field f = note_field(static_cast<int>(next++));
      remark(f, "moved to a note: " + quoted_utf8(text) + " to " + std::string(field_name(f)));
      put(f, text, "note");
    }
  }

  // An empty revision stores today's date without a remark; a table without the field gets no date
  // at all.
  void updated(const Entry& e) {
    if (widths_[kUpdated] == 0) return;
    const std::string rev = trim_blanks(e.revision);
    if (const auto date = revision_date(rev)) {
      out_.values[kUpdated] = *date;
      return;
    }
    if (!rev.empty()) {
      remark(kUpdated,
             "revision date " + quoted_utf8(rev) + " not understood: today's date stored");
    }
    out_.values[kUpdated] = std::string(today_);
  }

  // Names are matched upper-cased against field names. A name that is unknown, kCommon, or a field
  // the table lacks is left out unless its value is empty. An exact updated value that is not a
  // date is skipped, keeping the date set before. Values are cut to width without a remark.
  void exact(const Entry& e) {
    std::array<bool, 9> replaced{};
    for (const auto& [name, value] : e.exact) {
      std::string upper(name);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const auto f = field_named(upper);
      if (!f || *f == kCommon || widths_[*f] == 0) {
        if (!value.empty()) left_out(kFieldCount, shown_utf8(name) + " " + quoted_utf8(value));
        continue;
      }
      std::string b = to_cp437(value);
      if (*f == kUpdated && !b.empty() && !revision_date(b)) continue;
      if (b.size() > static_cast<std::size_t>(widths_[*f])) {
        b.resize(static_cast<std::size_t>(widths_[*f]));
      }
      out_.values[*f] = std::string(trimmed(b));
      replaced[static_cast<std::size_t>(group_of(*f))] = true;
    }
    // Remarks on any field of a replaced group go: an exact ZIP1 drops every address remark, the
    // country remark included.
    std::erase_if(out_.remarks, [&](const Remark& r) {
      return r.field != kFieldCount && replaced[static_cast<std::size_t>(group_of(r.field))];
    });
  }

  const Widths& widths_;
  std::string_view today_;
  Mapped out_;
  std::vector<std::string> note_lines_;
  std::vector<std::string> extras_;
  std::vector<std::string> further_numbers_;
  std::vector<std::string> further_addresses_;
  std::vector<std::string> other_numbers_;
};

// A plain substring test, with no word boundaries.
bool has_word(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

}  // namespace

// "tel:" is dropped first and ";" rejects the number; blanks, parentheses, dashes, dots and
// slashes are passed over, and "+" counts only before the first digit. Eleven digits starting with
// 1 lose the 1, so "+1 555 123 4567" and "(555) 123-4567" both give {555, 123, 4567}; "+" with ten
// digits is rejected, and seven digits give no area code.
std::optional<NorthAmerican> north_american(std::string_view written) {
  std::string s = trim_blanks(written);
  if (to_lower(s.substr(0, 4)) == "tel:") s = s.substr(4);
  if (s.find(';') != std::string::npos) return std::nullopt;  // an extension or context
  std::string digits;
  bool plus = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '+' && digits.empty() && !plus) {
      plus = true;
    } else if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '.' && c != '/') {
      return std::nullopt;
    }
  }
  if (digits.size() == 11 && digits[0] == '1') {
    digits.erase(0, 1);
  } else if (plus || (digits.size() != 10 && digits.size() != 7)) {
    return std::nullopt;
  }
  if (digits.size() == 7) return NorthAmerican{"", digits.substr(0, 3), digits.substr(3)};
  return NorthAmerican{digits.substr(0, 3), digits.substr(3, 3), digits.substr(6)};
}

// "YYYYMMDD" of a date written "YYYY-MM-DD...", "YYYYMMDD..." or "YYYYMMDDTHHMMSSZ".
std::optional<std::string> revision_date(std::string_view text) {
  // Dashes are passed over only before eight digits; after that any non-digit ends the date, and
  // digits past the eighth (a time) are cut off. Months 1 to 12 and days 1 to 31 pass with no
  // check per month, and year "0000" is rejected.
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != '-' || digits.size() >= 8) {
      break;  // a time may follow the date ("T1200", LDAP's "101500Z")
    }
  }
  if (digits.size() < 8) return std::nullopt;
  digits.resize(8);
  const int month = std::stoi(digits.substr(4, 2));
  const int day = std::stoi(digits.substr(6, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31 || digits.substr(0, 4) == "0000") {
    return std::nullopt;
  }
  return digits;
}

// Fax comes before everything and may carry home or work as well ("Work fax" gives {work, fax});
// then mobile, then pager; "home office" gives home only, since home is tested before work.
std::vector<std::string> phone_types(std::string_view description) {
  const std::string d = to_lower(description);
  std::vector<std::string> types;
  const bool home = has_word(d, "home") || has_word(d, "house");
  const bool work = has_word(d, "work") || has_word(d, "office") || has_word(d, "business") ||
                    has_word(d, "direct") || has_word(d, "switchboard");
  if (has_word(d, "fax")) {
    if (home) types.push_back("home");
    if (work) types.push_back("work");
    types.push_back("fax");
  } else if (has_word(d, "mobile") || has_word(d, "cell") || has_word(d, "car")) {
    types.push_back("cell");
  } else if (has_word(d, "pager") || has_word(d, "beeper")) {
    types.push_back("pager");
  } else if (home) {
    types.push_back("home");
  } else if (work) {
    types.push_back("work");
  }
  return types;
}

// Types are matched in any case; the checks run in this order, so {"home", "cell"} gives "Mobile".
std::string phone_label(const std::vector<std::string>& types) {
  auto has = [&](std::string_view t) {
    return std::any_of(types.begin(), types.end(),
                       [&](const std::string& x) { return to_lower(x) == t; });
  };
  if (has("fax")) return has("home") ? "Home fax" : has("work") ? "Work fax" : "Fax";
  if (has("cell") || has("mobile") || has("iphone")) return "Mobile";
  if (has("pager")) return "Pager";
  if (has("home")) return "Home";
  if (has("work")) return "Work";
  if (has("main")) return "Main";
  if (has("text")) return "Text";
  if (has("video")) return "Video";
  if (has("other")) return "Other";
  return "";
}

Mapped map_entry(const Entry& entry, const Widths& widths, std::string_view today) {
  return Mapper(widths, today).run(entry);
}

// Bytes outside printable ASCII, control bytes included, go through the CP437 table.
std::string utf8_of_cp437(std::string_view text) {
  const bool printable_ascii = std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  return printable_ascii ? std::string(text) : cp437_to_utf8(text);
}

// The reverse of map_entry: the formatted name is "given family", or the company when both are
// empty.
Entry entry_of(const Values& v) {
  auto u = [&](Field f) { return utf8_of_cp437(v[f]); };
  Entry e;
  e.family = u(kLastName);
  e.given = u(kFirstName);
  e.formatted_name = join({e.given, e.family}, " ");
  if (!v[kCompany].empty()) e.organizations.push_back(u(kCompany));
  if (e.formatted_name.empty()) e.formatted_name = u(kCompany);
  // An address is made only when one of its fields has a value; the ZIP parts are joined by a
  // dash, "12345" and "6789" giving "12345-6789".
  if (!v[kAddress1].empty() || !v[kAddress2].empty() || !v[kCity].empty() || !v[kState].empty() ||
      !v[kZip1].empty() || !v[kZip2].empty()) {
    PostalAddress a;
    a.street = u(kAddress1);
    a.extended = u(kAddress2);
    a.city = u(kCity);
    a.region = u(kState);
    a.postal_code = u(kZip1) + (v[kZip2].empty() ? "" : "-" + u(kZip2));
    e.addresses.push_back(a);
  }
  // A telephone is kept when any of its four fields has a value; its types are guessed from its
  // description by phone_types.
  for (int n = 0; n < kPhones; ++n) {
    const std::string& area = v[phone_area(n)];
    const std::string& ex = v[phone_exchange(n)];
    const std::string& no = v[phone_number(n)];
    const std::string& note = v[phone_note(n)];
    if (area.empty() && ex.empty() && no.empty() && note.empty()) continue;
    Phone p;
    p.number = trim_blanks(phone_text(u(phone_area(n)), u(phone_exchange(n)), u(phone_number(n))));
    p.label = u(phone_note(n));
    p.types = phone_types(p.label);
    e.phones.push_back(p);
  }
  // Keys up to the last non-empty one are kept, blank ones between included, so their positions
  // survive.
  int last_key = -1;
  for (int k = 0; k < kKeys; ++k) {
    if (!v[key_field(k)].empty()) last_key = k;
  }
  for (int k = 0; k <= last_key; ++k) e.categories.push_back(u(key_field(k)));
  int last_note = -1;
  for (int n = 0; n < kNotes; ++n) {
    if (!v[note_field(n)].empty()) last_note = n;
  }
  // Note lines up to the last non-empty one become one note joined by newlines.
  if (last_note >= 0) {
    std::string note;
    for (int n = 0; n <= last_note; ++n) note += (n > 0 ? "\n" : "") + u(note_field(n));
    e.notes.push_back(note);
  }
  // Only a date: other bytes another writer left in the field travel as its exact value.
  if (is_dbf_date(v[kUpdated])) {
    const std::string& d = v[kUpdated];
    // "YYYYMMDD" is written back as "YYYY-MM-DD".
    e.revision = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
  }
  return e;
}

// Each cut is at the last blank at or before `width`; with none there, or only at the start, the
// line is cut hard at `width`. Width 10 splits "hello big world" into "hello big" and "world";
// width 0 keeps the line whole.
void wrap_note_line(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  while (width > 0 && line.size() > width) {
    std::size_t cut = line.find_last_of(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    out.emplace_back(trimmed(line.substr(0, cut)));
    const auto rest = line.find_first_not_of(' ', cut);
    line = rest == std::string_view::npos ? std::string_view() : line.substr(rest);
  }
  if (!line.empty()) out.emplace_back(line);
}

// "555", "123", "4567" gives "(555) 123-4567"; without an area "123-4567"; the dash appears only
// between exchange and number.
std::string phone_text(std::string_view area, std::string_view exchange, std::string_view number) {
  std::string text;
  if (!area.empty()) text.append("(").append(area).append(") ");
  text.append(exchange);
  if (!exchange.empty() && !number.empty()) text += '-';
  text.append(number);
  return text;
}

// Eight digits, with no check of month or day.
bool is_dbf_date(std::string_view value) {
  return value.size() == 8 && value.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string display_name(const Values& v) {
  if (v[kLastName].empty() && v[kFirstName].empty()) return v[kCompany];
  // Both parts are used even when one is empty, so a last name alone gives "Lee, ".
  return v[kLastName] + ", " + v[kFirstName];
}

}  // namespace kd::interchange
