#include "data/keyword_rebuild.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/keyword_rule.h"
#include "data/tables.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/number_text.h"
#include "platform/record_store/record_store.h"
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
  Place common;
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
  if (!(p = place_of(db, "COMMON", true))) return std::nullopt;
  l.common = *p;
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

}  // namespace

// Derives keyword records from address records, in the order they come: the same records,
// in the same order, as the rule's entries stored one by one, each with its key for the
// keyword index. Full batches of records go to the sink as they fill.
class KeywordDerivation::Deriver {
 public:
  Deriver(const Layout& l, std::shared_ptr<const KeyExpression> key_of)
      : l_(l), key_of_(std::move(key_of)), record_(l.out_length, ' ') {
    // A batch never grows past its room: it goes out once it passes kBatchBytes, and one
    // address record adds at most twelve entries.
    batch_.reserve(kBatchBytes + record_.size() * 12);
  }

  // Where each full batch of records goes; it may keep the string.
  void set_sink(std::function<void(std::string&&, std::uint32_t)> sink) { sink_ = std::move(sink); }
  // Room for about this many index key bytes, so that they are not copied as they grow.
  void expect_key_bytes(std::size_t n) { index_keys_.reserve(n); }

  void add(std::string_view rec) {
    const auto value = [&](const Place& p) { return rec.substr(p.offset, p.width); };
    std::array<std::string_view, 6> keys;
    bool any_key = false;
    for (std::size_t n = 0; n < keys.size(); ++n) {
      keys[n] = value(l_.keys[n]);
      any_key = any_key || is_present(keys[n]);
    }
    if (!any_key) return;
    const std::string_view first = value(l_.first);
    const std::string_view last = value(l_.last);
    const std::string_view company = value(l_.company);
    const bool person = is_present(first) || is_present(last);
    if (!person && !is_present(company)) return;
    put(record_, l_.out_common, common_text(parse_number(value(l_.common)), l_.out_common));
    const auto add_entries = [&](std::string_view entry_name) {
      put(record_, l_.out_name, entry_name);
      for (std::string_view k : keys) {
        if (!is_present(k)) continue;
        put(record_, l_.out_keyword, k);
        batch_ += record_;
        ++in_batch_;
        key_of_->evaluate(record_, key_);
        index_keys_ += key_;
      }
    };
    if (person) {
      name_.assign(trim_right(last));
      name_ += ", ";
      name_ += first;
      add_entries(name_);
    }
    if (is_present(company)) add_entries(company);
    if (batch_.size() >= kBatchBytes) send();
  }

  // Hands what is held to the sink.
  void send() {
    if (in_batch_ == 0) return;
    sink_(std::move(batch_), in_batch_);
    batch_ = std::string();
    batch_.reserve(kBatchBytes + record_.size() * 12);
    in_batch_ = 0;
  }

  const std::string& index_keys() const { return index_keys_; }

 private:
  Layout l_;
  std::shared_ptr<const KeyExpression> key_of_;
  std::function<void(std::string&&, std::uint32_t)> sink_;
  std::string record_;
  std::string name_;
  std::string key_;
  std::string batch_;
  std::uint32_t in_batch_ = 0;
  std::string index_keys_;
};

namespace {

// The keyword records of the address records of work area B from its current record on,
// appended in batches to the (empty) table of work area A as they fill; then the keyword
// index, built from the keys of those records without reading them back.
void fill(RecordStore& db, const Layout& l) {
  db.select(Area::kA);
  KeywordDerivation::Deriver d(l, db.compile(kKeywordKey));
  d.set_sink([&](std::string&& batch, std::uint32_t n) {
    db.select(Area::kA);
    db.append_records(batch, n);
    db.select(Area::kB);
  });
  db.select(Area::kB);
  while (!db.eof()) {
    d.add(db.record_bytes());
    db.skip(1);
  }
  d.send();
  db.select(Area::kA);
  db.build_index_from_keys(kKeywordKey, kKeywordIndex, d.index_keys());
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

KeywordDerivation::KeywordDerivation(RecordStore& db) : db_(db) {
  db.select(Area::kA);
  db.open_table(kKeywordTable);
  db.select(Area::kB);
  if (const std::optional<Layout> layout = resolve(db)) {
    db.select(Area::kA);
    deriver_ = std::make_unique<Deriver>(*layout, db.compile(kKeywordKey));
    // The keyword table about to be replaced tells how many keys to expect.
    deriver_->expect_key_bytes((std::size_t{db.reccount()} + db.reccount() / 16 + 1024) *
                               static_cast<std::size_t>(db.compile(kKeywordKey)->key_size()));
    deriver_->set_sink([this](std::string&& records, std::uint32_t n) {
      held_.push_back(Held{std::move(records), n});
    });
  }
  db.select(Area::kB);
  hide_deleted_ = db.hide_deleted();
}

KeywordDerivation::~KeywordDerivation() = default;

RecordVisitor KeywordDerivation::visitor() {
  return [this](std::uint32_t, std::string_view record) {
    if (deriver_ && !(hide_deleted_ && !record.empty() && record[0] == '*')) deriver_->add(record);
  };
}

void KeywordDerivation::store(Session& s) {
  if (!deriver_) {
    KD_KEY1(s);
    return;
  }
  RecordStore& db = db_;
  db.select(Area::kA);
  db.open_table(kKeywordTable);
  db.zap();
  deriver_->send();
  for (Held& h : held_) {
    db.append_records(h.records, h.count);
    std::string().swap(h.records);
  }
  held_.clear();
  db.build_index_from_keys(kKeywordKey, kKeywordIndex, deriver_->index_keys());
  db.select(Area::kB);
  db.open_table(kAddressTable);
  db.go_to(db.reccount() + 1);
}

}  // namespace kd
