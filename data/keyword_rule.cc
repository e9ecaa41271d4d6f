#include "data/keyword_rule.h"

namespace kd {
namespace {

constexpr std::array<std::string_view, 6> kKeyFields = {"KEY1", "KEY2", "KEY3",
                                                        "KEY4", "KEY5", "KEY6"};

std::string_view trim_right(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

}  // namespace

bool is_present(std::string_view value) {
  return !(value.size() >= 2 && value[0] == ' ' && value[1] == ' ');
}

std::vector<KeywordEntry> keyword_entries(const AddressNames& record) {
  std::vector<KeywordEntry> out;
  if (is_present(record.first) || is_present(record.last)) {
    std::string name(trim_right(record.last));
    name += ", ";
    name += record.first;
    for (const std::string& k : record.keys) {
      if (is_present(k)) out.push_back({record.common, k, name});
    }
  }
  if (is_present(record.company)) {
    for (const std::string& k : record.keys) {
      if (is_present(k)) out.push_back({record.common, k, record.company});
    }
  }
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

void add_keyword_entries_of_current(RecordStore& store) {
  store.select(Area::kB);
  const AddressNames names = read_address_names(store);
  store.select(Area::kA);
  append_keyword_entries(store, keyword_entries(names));
}

}  // namespace kd
