/*
 * Applies the keyword rule in two forms that share one template, for_each_entry. The first form
 * reads one record's values through the store (read_address_names), turns them into KeywordEntry
 * values, and appends each entry as a blank record plus three replace calls. KeywordRecords
 * instead finds each field's offset once per pair of tables, then writes whole keyword records
 * straight into a byte buffer. The buffers record_ and person_ are reused from one append call to
 * the next, so each call overwrites what the previous one left.
 */
#include "data/keyword_rule.h"

#include <algorithm>
#include <cstring>

#include "platform/record_store/number_text.h"

namespace kd {
namespace {

constexpr std::array<std::string_view, 6> kKeyFields = {"KEY1", "KEY2", "KEY3",
                                                        "KEY4", "KEY5", "KEY6"};

std::string_view trim_right(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// The rule itself: calls `entry(keyword, name)` for each entry of one record, in the order
// they are appended. `person` holds the person's display name while it is in use.
template <class Entry>
void for_each_entry(const std::array<std::string_view, 6>& keys, std::string_view first,
                    std::string_view last, std::string_view company, std::string& person,
                    Entry&& entry) {
  // With no keyword present, a record yields nothing, even when its names or company are present.
  if (std::none_of(keys.begin(), keys.end(), is_present)) return;
  if (is_present(first) || is_present(last)) {
    // For example, LASTNAME "SMITH   " and FIRSTNAME "JOHN    " give "SMITH, JOHN    ": only the
    // last name loses its trailing blanks.
    person.assign(trim_right(last));
    person += ", ";
    person += first;
    for (std::string_view k : keys) {
      if (is_present(k)) entry(k, std::string_view(person));
    }
  }
  if (is_present(company)) {
    for (std::string_view k : keys) {
      if (is_present(k)) entry(k, company);
    }
  }
}

}  // namespace

bool is_present(std::string_view value) {
  // A value shorter than two characters, the empty one included, counts as present; " X" is
  // present, "  X" is not.
  return !(value.size() >= 2 && value[0] == ' ' && value[1] == ' ');
}

std::vector<KeywordEntry> keyword_entries(const AddressNames& record) {
  std::array<std::string_view, 6> keys;
  for (std::size_t n = 0; n < keys.size(); ++n) keys[n] = record.keys[n];
  std::vector<KeywordEntry> out;
  std::string person;
  for_each_entry(keys, record.first, record.last, record.company, person,
                 [&](std::string_view keyword, std::string_view name) {
                   out.push_back({record.common, std::string(keyword), std::string(name)});
                 });
  return out;
}

bool has_present_keyword(const RecordStore& store) {
  for (std::string_view f : kKeyFields) {
    if (is_present(store.field(f))) return true;
  }
  return false;
}

AddressNames read_address_names(const RecordStore& store) {
  AddressNames r;
  r.common = store.number("COMMON");
  for (std::size_t n = 0; n < kKeyFields.size(); ++n) r.keys[n] = store.field(kKeyFields[n]);
  r.first = store.field("FIRSTNAME");
  r.last = store.field("LASTNAME");
  r.company = store.field("COMPANY");
  return r;
}

void append_keyword_entries(RecordStore& store, const std::vector<KeywordEntry>& entries) {
  for (const KeywordEntry& e : entries) {
    store.append_blank();
    store.replace("COMMON", e.common);
    store.replace("KEYWORD", e.keyword);
    store.replace("NAME", e.name);
  }
}

// The names are read in B before switching to A, because the append works on whichever area is
// current.
void add_keyword_entries_of_current(RecordStore& store) {
  store.select(Area::kB);
  const AddressNames names = read_address_names(store);
  store.select(Area::kA);
  append_keyword_entries(store, keyword_entries(names));
}

std::optional<KeywordRecords> KeywordRecords::of_tables(RecordStore& store) {
  const Area was = store.selected();
  KeywordRecords r;
  bool all = true;
  // The field's place, when the current table has it and (for `number`) it holds numbers.
  const auto place = [&](std::string_view name, bool number, Place& out) {
    // A field with the right name but a non-numeric type breaks out of the loop, so it is treated
    // as missing and sets all to false.
    for (const FieldInfo& f : store.fields()) {
      if (f.name != name) continue;
      if (number && f.type != 'N' && f.type != 'F') break;
      out = Place{store.field_offset(name), static_cast<std::size_t>(f.width), f.decimals};
      return;
    }
    all = false;
  };
  store.select(Area::kB);
  for (std::size_t n = 0; n < kKeyFields.size(); ++n) place(kKeyFields[n], false, r.keys_[n]);
  place("COMMON", true, r.common_);
  place("FIRSTNAME", false, r.first_);
  place("LASTNAME", false, r.last_);
  place("COMPANY", false, r.company_);
  store.select(Area::kA);
  place("COMMON", true, r.out_common_);
  place("KEYWORD", false, r.out_keyword_);
  place("NAME", false, r.out_name_);
  // The record starts as all blanks, which leaves the deletion byte unmarked; bytes outside the
  // three written fields stay blank for every record made.
  r.record_.assign(store.record_length(), ' ');
  store.select(was);
  if (!all) return std::nullopt;
  return r;
}

void KeywordRecords::put(std::string& record, const Place& at, std::string_view text) {
  // Text longer than the field is cut to its width; shorter text is padded with blanks, so nothing
  // from the previous entry survives.
  const std::size_t n = std::min(text.size(), at.width);
  std::memcpy(record.data() + at.offset, text.data(), n);
  std::memset(record.data() + at.offset + n, ' ', at.width - n);
}

std::uint32_t KeywordRecords::append(std::string_view address, std::string& out) {
  const auto value = [&](const Place& p) { return address.substr(p.offset, p.width); };
  std::array<std::string_view, 6> keys;
  for (std::size_t n = 0; n < keys.size(); ++n) keys[n] = value(keys_[n]);
  std::uint32_t made = 0;
  for_each_entry(keys, value(first_), value(last_), value(company_), person_,
                 [&](std::string_view keyword, std::string_view name) {
                   // The link number goes in once, with the record's first entry: records
                   // without any go without the number's formatting.
                   if (made == 0) {
                     put(record_, out_common_,
                         format_number(parse_number(value(common_)),
                                       static_cast<int>(out_common_.width), out_common_.decimals));
                   }
                   put(record_, out_keyword_, keyword);
                   put(record_, out_name_, name);
                   // Each entry adds exactly record_length bytes to out, which Deriver relies on
                   // when it walks the buffer record by record.
                   out += record_;
                   ++made;
                 });
  return made;
}

}  // namespace kd
