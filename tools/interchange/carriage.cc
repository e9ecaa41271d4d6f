#include "tools/interchange/carriage.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tools/interchange/abook.h"
#include "tools/interchange/ldif.h"
#include "tools/interchange/mapping.h"
#include "tools/interchange/vcard.h"

// The values are code page 437 bytes; every rule below looks at ASCII only (blanks,
// digits, separators, the words of telephone kinds), which the conversion to UTF-8 and
// back leaves as it is.
namespace kd::interchange {
namespace {

// A value the import's trimming leaves as it is.
bool kept_by_trim(std::string_view v) { return v.empty() || v.front() != ' '; }

bool digits(std::string_view v, std::size_t n) {
  return v.size() == n &&
         std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trim(std::string_view v) {
  const auto first = v.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return v.substr(first, v.find_last_not_of(' ') - first + 1);
}

// abook's one name line: the given and family names joined (or the company alone), which
// the import splits at its last blank; abook has no organisation.
void names_in_one_line(const Values& v, PerField<bool>& exact) {
  exact[kCompany] = !v[kCompany].empty();
  std::string line(trim(v[kFirstName]));
  const std::string_view family = trim(v[kLastName]);
  if (!line.empty() && !family.empty()) line += ' ';
  line += family;
  if (line.empty()) line = trim(v[kCompany]);
  std::string_view given_back, family_back = line;
  if (const auto blank = line.find_last_of(' '); blank != std::string::npos) {
    given_back = trim(std::string_view(line).substr(0, blank));
    family_back = std::string_view(line).substr(blank + 1);
  }
  exact[kFirstName] = given_back != v[kFirstName];
  exact[kLastName] = family_back != v[kLastName];
}

// What a format does with the telephones of an entry, in order.
class Telephones {
 public:
  explicit Telephones(Format format) : format_(format) {}

  // Whether the format writes the telephone at all.
  bool carried(std::string_view number, const std::vector<std::string>& types) {
    if (format_ == Format::kVcard || format_ == Format::kVdir) return true;
    if (number.empty()) return false;
    if (format_ != Format::kAbook) return true;
    // One of each kind abook has a key for.
    const std::string_view key = abook_phone_key(types);
    if (key.empty() || std::find(used_.begin(), used_.end(), key) != used_.end()) return false;
    used_.push_back(key);
    return true;
  }

  // Whether the import gives the telephone its description back.
  bool description_back(std::string_view label, const std::vector<std::string>& types) const {
    switch (format_) {
      case Format::kCsv:
        return kept_by_trim(label) && !label.starts_with("* ");
      case Format::kLdif:
        return phone_label(ldif_phone_types(types)) == label;
      case Format::kAbook:
        return phone_label(abook_phone_types(abook_phone_key(types))) == label;
      default:
        return apple_label(label) == label;
    }
  }

 private:
  Format format_;
  std::vector<std::string_view> used_;
};

// Telephones 1 to 3. Returns how many go to a note line (numbers the import cannot
// split).
int telephones(Format format, const Values& v, PerField<bool>& exact) {
  Telephones kind(format);
  struct Slot {
    bool present = false;
    bool consumes = false;  // the import gives it a telephone's place
    bool number_back = false;
    bool description_back = false;
  };
  std::array<Slot, kPhones> slots{};
  int to_note = 0;
  int places = 0;
  for (int n = 0; n < kPhones; ++n) {
    Slot& s = slots[static_cast<std::size_t>(n)];
    const std::string& area = v[phone_area(n)];
    const std::string& exchange = v[phone_exchange(n)];
    const std::string& line = v[phone_number(n)];
    const std::string& note = v[phone_note(n)];
    s.present = !area.empty() || !exchange.empty() || !line.empty() || !note.empty();
    if (!s.present) continue;
    const std::string number(trim(phone_text(area, exchange, line)));
    const std::vector<std::string> types = phone_types(note);
    if (!kind.carried(number, types)) continue;
    const bool blank = number.empty() || number == "tel:";
    const auto split = north_american(number);
    s.consumes = blank || split.has_value();
    if (!s.consumes) ++to_note;
    s.number_back =
        split ? split->area == area && split->exchange == exchange && split->number == line
              : area.empty() && exchange.empty() && line.empty();
    s.description_back = kind.description_back(note, types);
    if (s.consumes) ++places;
  }
  bool in_place = true;  // every telephone before this one took its own place
  for (int n = 0; n < kPhones; ++n) {
    const Slot& s = slots[static_cast<std::size_t>(n)];
    if (in_place && s.present && s.consumes) {
      for (Field f : {phone_area(n), phone_exchange(n), phone_number(n)}) {
        exact[f] = !s.number_back;
      }
      exact[phone_note(n)] = !s.description_back;
    } else {
      // The place stays empty unless a later telephone moves up into it.
      for (Field f : {phone_area(n), phone_exchange(n), phone_number(n), phone_note(n)}) {
        exact[f] = places > n || !v[f].empty();
      }
    }
    in_place = in_place && s.present && s.consumes;
  }
  return to_note;
}

// Keywords a format joins with `separator`: one that holds it is split, one that is
// dropped (`dropped`) vanishes, and either moves the ones after it.
void joined_keywords(const Values& v, std::string_view separator, bool (*dropped)(std::string_view),
                     PerField<bool>& exact) {
  bool moved = false;
  for (int k = 0; k < kKeys; ++k) {
    const std::string& key = v[key_field(k)];
    moved = moved || key.find(separator) != std::string::npos || dropped(trim(key));
    exact[key_field(k)] = moved || !kept_by_trim(key);
  }
}

}  // namespace

PerField<bool> needs_exact(Format format, const Values& v, const Widths& widths) {
  PerField<bool> exact{};
  if (format == Format::kJson) return exact;
  const bool abook = format == Format::kAbook;

  if (abook) {
    names_in_one_line(v, exact);
  } else {
    for (Field f : {kCompany, kFirstName, kLastName}) exact[f] = !kept_by_trim(v[f]);
  }

  int to_note = 0;
  for (Field f : {kAddress1, kAddress2, kCity, kState}) exact[f] = !kept_by_trim(v[f]);
  const bool zip_back = (v[kZip1].empty() && v[kZip2].empty()) ||
                        (digits(v[kZip1], 5) && (v[kZip2].empty() || digits(v[kZip2], 4)));
  if (!zip_back) {
    // Another postal code takes ADDRESS2, or a note line when ADDRESS2 is taken.
    exact[kZip1] = exact[kZip2] = exact[kAddress2] = true;
    if (!v[kAddress2].empty()) ++to_note;
  }

  to_note += telephones(format, v, exact);

  const std::string& updated = v[kUpdated];
  exact[kUpdated] = abook || !digits(updated, 8) || revision_date(updated) != updated;

  if (format == Format::kLdif) {
    for (int k = 0; k < kKeys; ++k) exact[key_field(k)] = !v[key_field(k)].empty();
  } else if (format == Format::kCsv) {
    joined_keywords(
        v, ":::", [](std::string_view key) { return key.starts_with("* "); }, exact);
  } else if (abook) {
    joined_keywords(
        v, ",", [](std::string_view) { return false; }, exact);
  } else {
    for (int k = 0; k < kKeys; ++k) exact[key_field(k)] = !kept_by_trim(v[key_field(k)]);
  }

  int used = kNotes;  // note lines up to the last one written
  while (used > 0 && v[note_field(used - 1)].empty()) --used;
  if (abook) {
    // One line: the notes joined with blanks, which the import wraps again when it is
    // longer than a note line.
    std::string line;
    for (int n = 0; n < used; ++n) line.append(n > 0 ? " " : "").append(v[note_field(n)]);
    std::vector<std::string> back;
    wrap_note_line(trim(line), static_cast<std::size_t>(widths[kNote1]), back);
    for (int n = 0; n < kNotes; ++n) {
      const auto i = static_cast<std::size_t>(n);
      exact[note_field(n)] = v[note_field(n)] != (i < back.size() ? back[i] : std::string());
    }
    used = static_cast<int>(std::min<std::size_t>(kNotes, back.size()));
  }
  // What goes to a note line takes the first free one after the notes.
  for (int n = used; n < std::min(kNotes, used + to_note); ++n) exact[note_field(n)] = true;
  return exact;
}

}  // namespace kd::interchange
