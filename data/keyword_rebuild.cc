#include "data/keyword_rebuild.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/keyword_rule.h"
#include "data/tables.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/number_text.h"
#include "screen/session.h"

namespace kd {
namespace {

constexpr std::array<std::string_view, 6> kKeyFields = {"KEY1", "KEY2", "KEY3",
                                                        "KEY4", "KEY5", "KEY6"};

// Keyword records are handed to the store in batches of about this many bytes.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// Where a field lies in the current table's records (the deletion byte is byte 0).
struct Place {
  std::size_t offset = 0;
  std::size_t width = 0;
  int decimals = 0;
};

bool is_number_type(char type) { return type == 'N' || type == 'F'; }

// The field's place, when the table has it and (for `number`) it holds numbers.
std::optional<Place> place_of(const RecordStore& store, std::string_view name, bool number) {
  for (const FieldInfo& f : store.fields()) {
    if (f.name != name) continue;
    if (number && !is_number_type(f.type)) return std::nullopt;
    return Place{store.field_offset(name), static_cast<std::size_t>(f.width), f.decimals};
  }
  return std::nullopt;
}

// The fields the rule reads from an address record (work area B) and writes into a
// keyword record (work area A), resolved once for the whole rebuild.
struct Layout {
  std::array<Place, 6> keys;
  Place first;
  Place last;
  Place company;
  Place out_common;
  Place out_keyword;
  Place out_name;
  std::size_t out_length = 0;
};

// Nothing when either table lacks a field the rule needs: the rebuild then goes field by
// field, and the store reports the missing field as it always does.
std::optional<Layout> resolve(RecordStore& db) {
  Layout l;
  std::optional<Place> p;
  db.select(Area::kB);
  for (std::size_t n = 0; n < kKeyFields.size(); ++n) {
    if (!(p = place_of(db, kKeyFields[n], false))) return std::nullopt;
    l.keys[n] = *p;
  }
  if (!place_of(db, "COMMON", true)) return std::nullopt;
  if (!(p = place_of(db, "FIRSTNAME", false))) return std::nullopt;
  l.first = *p;
  if (!(p = place_of(db, "LASTNAME", false))) return std::nullopt;
  l.last = *p;
  if (!(p = place_of(db, "COMPANY", false))) return std::nullopt;
  l.company = *p;
  db.select(Area::kA);
  if (!(p = place_of(db, "COMMON", true))) return std::nullopt;
  l.out_common = *p;
  if (!(p = place_of(db, "KEYWORD", false))) return std::nullopt;
  l.out_keyword = *p;
  if (!(p = place_of(db, "NAME", false))) return std::nullopt;
  l.out_name = *p;
  l.out_length = db.record_length();
  return l;
}

std::string_view trim_right(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// Stores `text` into `record` at the field, cut to its width and blank-padded.
void put(std::string& record, const Place& at, std::string_view text) {
  const std::size_t n = std::min(text.size(), at.width);
  std::memcpy(record.data() + at.offset, text.data(), n);
  std::memset(record.data() + at.offset + n, ' ', at.width - n);
}

// The keyword table's COMMON bytes for a link number, as storing the number would write
// them.
std::string common_text(double number, const Place& at) {
  const int width = static_cast<int>(at.width);
  if (number >= 0 && number <= 4294967295.0 && std::floor(number) == number) {
    std::string text;
    format_whole_number(static_cast<std::uint32_t>(number), width, at.decimals, text);
    return text;
  }
  return format_number(number, width, at.decimals);
}

// Derives the keyword records of the address records of work area B from its current
// record on, in record order, and appends them to the (empty) table of work area A in
// batches: the same records, in the same order, as the rule's entries stored one by one.
// Then builds the keyword index from the keys of those records, without reading them
// back.
void fill(RecordStore& db, const Layout& l) {
  db.select(Area::kA);
  const std::shared_ptr<const KeyExpression> key_of = db.compile(kKeywordKey);
  std::string index_keys;
  std::string key;
  std::string batch;
  std::uint32_t in_batch = 0;
  std::string record(l.out_length, ' ');
  std::string name;
  const auto send = [&] {
    db.select(Area::kA);
    db.append_records(batch, in_batch);
    batch.clear();
    in_batch = 0;
    db.select(Area::kB);
  };
  db.select(Area::kB);
  while (!db.eof()) {
    const std::string_view rec = db.record_bytes();
    const auto value = [&](const Place& p) { return rec.substr(p.offset, p.width); };
    std::array<std::string_view, 6> keys;
    bool any_key = false;
    for (std::size_t n = 0; n < keys.size(); ++n) {
      keys[n] = value(l.keys[n]);
      any_key = any_key || is_present(keys[n]);
    }
    const std::string_view first = value(l.first);
    const std::string_view last = value(l.last);
    const std::string_view company = value(l.company);
    const bool person = is_present(first) || is_present(last);
    if (any_key && (person || is_present(company))) {
      put(record, l.out_common, common_text(db.number("COMMON"), l.out_common));
      const auto add = [&](std::string_view entry_name) {
        put(record, l.out_name, entry_name);
        for (std::string_view k : keys) {
          if (!is_present(k)) continue;
          put(record, l.out_keyword, k);
          batch += record;
          ++in_batch;
          key_of->evaluate(record, key);
          index_keys += key;
        }
      };
      if (person) {
        name.assign(trim_right(last));
        name += ", ";
        name += first;
        add(name);
      }
      if (is_present(company)) add(company);
      if (batch.size() >= kBatchBytes) send();
    }
    db.skip(1);
  }
  if (in_batch > 0) send();
  db.select(Area::kA);
  db.build_index_from_keys(kKeywordKey, kKeywordIndex, index_keys);
}

}  // namespace

void KD_KEY1(Session& s) {
  RecordStore& db = s.store;
  db.select(Area::kA);
  db.open_table(kKeywordTable);
  db.zap();
  db.select(Area::kB);
  db.open_table(kAddressTable);
  if (const std::optional<Layout> layout = resolve(db)) {
    fill(db, *layout);
  } else {
    db.select(Area::kB);
    while (!db.eof()) {
      if (has_present_keyword(db)) add_keyword_entries_of_current(db);
      db.select(Area::kB);
      db.skip(1);
    }
    db.select(Area::kA);
    db.build_index(kKeywordKey, kKeywordIndex);
  }
  db.select(Area::kB);
}

}  // namespace kd
