#include "data/keyword_rebuild.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/keyword_rule.h"
#include "data/tables.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/record_store.h"
#include "screen/session.h"

namespace kd {
namespace {

// Keyword records are handed to the store in batches of about this many bytes.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
// The most entries one address record yields: a person and a company entry per keyword.
constexpr std::size_t kMostEntries = 12;

}  // namespace

// Derives keyword records from address records, in the order they come, by the keyword
// rule's byte form: the same records, in the same order, as the rule's entries stored one
// by one, each with its key for the keyword index. Full batches of records go to the sink
// as they fill.
class KeywordDerivation::Deriver {
 public:
  Deriver(KeywordRecords rule, std::shared_ptr<const KeyExpression> key_of)
      : rule_(std::move(rule)), key_of_(std::move(key_of)) {
    // A batch never grows past its room: it goes out once it passes kBatchBytes.
    batch_.reserve(kBatchBytes + rule_.record_length() * kMostEntries);
  }

  // Where each full batch of records goes; it may keep the string.
  void set_sink(std::function<void(std::string&&, std::uint32_t)> sink) { sink_ = std::move(sink); }
  // Room for about this many index key bytes, so that they are not copied as they grow.
  void expect_key_bytes(std::size_t n) { index_keys_.reserve(n); }

  void add(std::string_view address) {
    const std::size_t from = batch_.size();
    const std::uint32_t made = rule_.append(address, batch_);
    if (made == 0) return;
    in_batch_ += made;
    const std::size_t len = rule_.record_length();
    for (std::size_t at = from; at < batch_.size(); at += len) {
      key_of_->evaluate(std::string_view(batch_).substr(at, len), key_);
      index_keys_ += key_;
    }
    if (batch_.size() >= kBatchBytes) send();
  }

  // Hands what is held to the sink.
  void send() {
    if (in_batch_ == 0) return;
    sink_(std::move(batch_), in_batch_);
    batch_ = std::string();
    batch_.reserve(kBatchBytes + rule_.record_length() * kMostEntries);
    in_batch_ = 0;
  }

  const std::string& index_keys() const { return index_keys_; }

 private:
  KeywordRecords rule_;
  std::shared_ptr<const KeyExpression> key_of_;
  std::function<void(std::string&&, std::uint32_t)> sink_;
  std::string key_;
  std::string batch_;
  std::uint32_t in_batch_ = 0;
  std::string index_keys_;
};

namespace {

// The keyword records of the address records of work area B from its current record on,
// appended in batches to the (empty) table of work area A as they fill; then the keyword
// index, built from the keys of those records without reading them back.
void fill(RecordStore& db, const KeywordRecords& rule) {
  db.select(Area::kA);
  KeywordDerivation::Deriver d(rule, db.compile(kKeywordKey));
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
  if (const std::optional<KeywordRecords> rule = KeywordRecords::of_tables(db)) {
    fill(db, *rule);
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
  if (std::optional<KeywordRecords> rule = KeywordRecords::of_tables(db)) {
    db.select(Area::kA);
    deriver_ = std::make_unique<Deriver>(std::move(*rule), db.compile(kKeywordKey));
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
