/*
 * Reads and writes contacts in abook's addressbook format. read_abook walks the lines, skipping
 * blank and '#' lines, and opens a ContactReader for each section other than [format]; every
 * key=value line of that section goes to the reader's take, and the finished Entry goes to the
 * sink when the next section begins or the input ends. write_abook emits one numbered section per
 * Entry. abook_phone_key and abook_phone_types map telephone kinds to keys and back, and
 * x-kardolin- keys carry exact field values that take turns back into Entry::exact.
 */
#include "tools/interchange/abook.h"

#include <algorithm>
#include <optional>

#include "tools/interchange/codec.h"
#include "tools/interchange/mapping.h"
#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

// Splits at every comma and trims each piece, keeping empty pieces: "a, ,b" gives "a", "", "b",
// and an empty view gives one empty string.
std::vector<std::string> split_commas(std::string_view v) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto at = v.find(',', start);
    out.push_back(trim_blanks(v.substr(start, at == std::string_view::npos ? at : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

class ContactReader {
 public:
  ContactReader(const std::string& source, int line) {
    e_.source = source;
    e_.line = line;
  }

  void take(const std::string& key, const std::string& value) {
    // substr(11) drops the 11 characters of "x-kardolin-": "x-kardolin-first-name" becomes
    // FIRST_NAME, and its value is kept untrimmed.
    if (key.starts_with("x-kardolin-")) {  // exact values, empty ones too
      std::string field = to_upper(key.substr(11));
      std::replace(field.begin(), field.end(), '-', '_');
      e_.exact.emplace_back(field, value);
      return;
    }
    const std::string v = trim_blanks(value);
    // For every other key, a value that is blank after trimming adds nothing.
    if (v.empty()) return;
    auto phone = [&](std::vector<std::string> types) {
      Phone p;
      p.number = v;
      p.types = std::move(types);
      e_.phones.push_back(p);
    };
    if (key == "name") {
      e_.formatted_name = v;
    } else if (key == "email") {
      for (const std::string& m : split_commas(v)) e_.emails.push_back(m);
    } else if (key == "address") {
      address().street = v;
    } else if (key == "address2") {
      address().extended = v;
    } else if (key == "city") {
      address().city = v;
    } else if (key == "state") {
      address().region = v;
    } else if (key == "zip") {
      address().postal_code = v;
    } else if (key == "country") {
      address().country = v;
    } else if (const std::vector<std::string> types = abook_phone_types(key); !types.empty()) {
      phone(types);
    } else if (key == "nick") {
      e_.nicknames.push_back(v);
    } else if (key == "url") {
      e_.urls.push_back(v);
    } else if (key == "notes") {
      e_.notes.push_back(v);
    } else if (key == "groups") {
      e_.categories = split_commas(value);
    } else {
      // Any unknown key, such as custom1, is noted with at most 60 characters of its value.
      e_.left_out.push_back(key + ": " + v.substr(0, 60));
    }
  }

  Entry finish() { return std::move(e_); }

 private:
  // All address keys fill one address, which is created by the first of them.
  PostalAddress& address() {
    if (e_.addresses.empty()) e_.addresses.emplace_back();
    return e_.addresses.front();
  }
  Entry e_;
};

}  // namespace

void read_abook(Lines& in, const std::string& source, const EntrySink& take) {
  // Empty before the first section and inside [format].
  std::optional<ContactReader> contact;
  bool in_format = false;
  bool in_section = false;
  std::string buffer;
  for (std::string_view undecoded; in.next(undecoded);) {
    const int number = in.number();
    // The value is cut from the raw line, so it keeps its own blanks; only the key is cut from the
    // trimmed line.
    const std::string_view raw = in.decoded(undecoded, buffer);
    const std::string line = trim_blanks(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') throw ParseError(number, "a section line without ']'");
      if (contact) take(contact->finish());
      contact.reset();
      const std::string name = line.substr(1, line.size() - 2);
      in_format = name == "format";
      in_section = true;
      if (!in_format) contact.emplace(source, number);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      throw ParseError(number,
                       "not a \"key=value\" line: \"" + shown_utf8(line.substr(0, 40)) + "\"");
    }
    // The '=' test comes first, so a line before any section that lacks '=' is reported for the
    // missing '='.
    if (!in_section) throw ParseError(number, "a \"key=value\" line before the first section");
    if (in_format) continue;
    const std::string_view value = raw.substr(raw.find('=') + 1);
    contact->take(to_lower(trim_blanks(line.substr(0, eq))), std::string(value));
  }
  if (contact) take(contact->finish());
}

std::string_view abook_phone_key(const std::vector<std::string>& types) {
  auto has = [&](std::string_view t) {
    return std::find(types.begin(), types.end(), t) != types.end();
  };
  // Fax wins over cell, cell over work and work over home: types {"work","fax"} give "fax".
  return has("fax")    ? "fax"
         : has("cell") ? "mobile"
         : has("work") ? "workphone"
         : has("home") ? "phone"
                       : "";
}

std::vector<std::string> abook_phone_types(std::string_view key) {
  if (key == "phone") return {"home"};
  if (key == "workphone") return {"work"};
  if (key == "fax") return {"fax"};
  if (key == "mobile") return {"cell"};
  return {};
}

std::string abook_preamble() {
  return "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n";
}

std::string write_abook(const Entry& e, std::size_t index) {
  std::string out = "\n[" + std::to_string(index) + "]\n";
  auto put = [&](std::string_view key, std::string_view value) {
    if (value.empty()) return;
    std::string v(value);
    // abook values are single lines, so line breaks become blanks.
    std::replace(v.begin(), v.end(), '\n', ' ');
    std::replace(v.begin(), v.end(), '\r', ' ');
    out += std::string(key) + "=" + v + "\n";
  };
  put("name", e.formatted_name);
  if (!e.addresses.empty()) {
    const PostalAddress& a = e.addresses[0];
    put("address", a.street);
    put("address2", a.extended);
    put("city", a.city);
    put("state", a.region);
    put("zip", a.postal_code);
    put("country", a.country);
  }
  // One number per abook key: the first telephone of each kind.
  std::vector<std::string_view> used;
  for (const Phone& p : e.phones) {
    const std::string_view key = abook_phone_key(p.types);
    // A second telephone of a kind already written, or of a kind with no key, is left out.
    if (key.empty() || std::find(used.begin(), used.end(), key) != used.end()) continue;
    used.push_back(key);
    put(key, p.number);
  }
  std::string notes;
  // Notes are joined with single blanks, so they are read back as one note.
  for (const std::string& n : e.notes) notes += (notes.empty() ? "" : " ") + n;
  put("notes", notes);
  std::string groups;
  for (std::size_t i = 0; i < e.categories.size(); ++i) {
    groups += (i > 0 ? "," : "") + e.categories[i];
  }
  put("groups", groups);
  // The key is built as the inverse of take's: field HOME_PAGE becomes x-kardolin-home-page.
  for (const auto& [field, value] : e.exact) {
    std::string key = "x-kardolin-" + to_lower(field);
    std::replace(key.begin(), key.end(), '_', '-');
    out += key + "=" + value + "\n";
  }
  return out;
}

}  // namespace kd::interchange
