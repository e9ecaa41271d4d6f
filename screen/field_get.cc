/*
 * Lets a terminal GET read and write a field of the record store. field_get matches the requested
 * name to a field's description, with its lowercase letters matching uppercase in the stored name.
 * It wraps that description with the store in a target. The target reads and writes the field by
 * name on each call, so it acts on whichever record is current at that moment.
 */
#include "screen/field_get.h"

#include <cstdlib>
#include <string>

#include "platform/terminal/date.h"

namespace kd {
namespace {

class FieldTarget final : public GetTarget {
 public:
  FieldTarget(RecordStore& store, const FieldInfo& info) : store_(store), info_(info) {}

  // Only type 'D' is edited as a date; every other type is edited as text.
  Kind kind() const override { return info_.type == 'D' ? Kind::kDate : Kind::kText; }
  int width() const override { return info_.width; }
  std::string text() const override { return store_.field(info_.name); }
  void store_text(std::string_view value) override {
    if (info_.type == 'N') {
      // A number typed into a numeric field; blank stores zero.
      const std::string digits(value);
      store_.replace(info_.name, std::strtod(digits.c_str(), nullptr));
    } else {
      store_.replace(info_.name, value);
    }
  }
  Date date() const override { return date_from_dbf(store_.date(info_.name)); }
  void store_date(const Date& value) override {
    store_.replace_date(info_.name, date_to_dbf(value));
  }

 private:
  RecordStore& store_;
  FieldInfo info_;
};

}  // namespace

std::unique_ptr<GetTarget> field_get(RecordStore& store, std::string_view field) {
  for (const FieldInfo& info : store.fields()) {
    if (info.name.size() == field.size() &&
        std::equal(info.name.begin(), info.name.end(), field.begin(), [](char a, char b) {
          return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
        })) {
      return std::make_unique<FieldTarget>(store, info);
    }
  }
  // An unknown field: let the store report it as it reports every such failure.
  (void)store.field(field);
  // When the store's lookup returns, the unmatched name gets a character target of width 0.
  return std::make_unique<FieldTarget>(store, FieldInfo{std::string(field), 'C', 0, 0});
}

}  // namespace kd
