#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "testing/temp_dir.h"
#include "testing/term.h"
#include "testing/text.h"

// Small address books on disk for the rebuild tests, and what the tests read back.
namespace kd::test {

struct Person {
  std::string company;
  std::string first;
  std::string last;
  std::array<std::string, 6> keys;
  friend bool operator==(const Person&, const Person&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Person& p) {
    os << "{\"" << p.company << "\", \"" << p.first << "\", \"" << p.last << "\"";
    for (const std::string& k : p.keys) os << ", \"" << k << "\"";
    return os << "}";
  }
};

// A keyword entry as read back, trailing blanks removed.
struct KeyRow {
  long common = 0;
  std::string keyword;
  std::string name;
  friend bool operator==(const KeyRow&, const KeyRow&) = default;
  friend std::ostream& operator<<(std::ostream& os, const KeyRow& r) {
    return os << "{" << r.common << ", \"" << r.keyword << "\", \"" << r.name << "\"}";
  }
};

using testing::padded;
using testing::trimmed;
using testing::upper;

// Widths of the default address layout.
inline std::string company_of(const Person& p) { return padded(p.company, 30); }
inline std::string first_of(const Person& p) { return padded(p.first, 20); }
inline std::string last_of(const Person& p) { return padded(p.last, 25); }

// Appends the people to the address table open in the current area, COMMON = `common`
// for each (0: its record number).
inline void append_people(RecordStore& db, const std::vector<Person>& people, double common = 0) {
  for (const Person& p : people) {
    db.append_blank();
    db.replace("COMPANY", p.company);
    db.replace("FIRSTNAME", p.first);
    db.replace("LASTNAME", p.last);
    for (std::size_t n = 0; n < 6; ++n) db.replace("KEY" + std::to_string(n + 1), p.keys[n]);
    db.replace("COMMON", common == 0 ? static_cast<double>(db.recno()) : common);
  }
}

// A folder with the two tables in the default layout (keyword table empty), a terminal
// and a session, the tables opened as start-up opens them: keyword table in A, address
// table in B, no index, records marked deleted hidden, B current.
class Book {
 public:
  explicit Book(const std::vector<Person>& people)
      : store(dir.path()), session(term.terminal(), store) {
    store.select(Area::kA);
    store.create_table(kKeywordTable, default_keyword_fields());
    store.select(Area::kB);
    store.create_table(kAddressTable, default_address_fields());
    store.open_table(kAddressTable);
    append_people(store, people);
    open_as_at_start();
  }

  void open_as_at_start() {
    store.close_all();
    store.set_hide_deleted(true);
    store.select(Area::kA);
    store.open_table(kKeywordTable);
    store.select(Area::kB);
    store.open_table(kAddressTable);
  }

  // The record numbers in the order of `file`, read through the store (marked records
  // shown). Leaves the index open in `area`.
  std::vector<std::uint32_t> order_of(Area area, std::string_view file) {
    const Area was = store.selected();
    const bool hide = store.hide_deleted();
    store.set_hide_deleted(false);
    store.select(area);
    store.set_indexes({std::string(file)});
    std::vector<std::uint32_t> out;
    for (store.go_top(); !store.eof(); store.skip(1)) out.push_back(store.recno());
    store.set_hide_deleted(hide);
    store.select(was);
    return out;
  }

  // The keyword table's entries in record order.
  std::vector<KeyRow> key_rows() {
    const Area was = store.selected();
    store.select(Area::kA);
    std::vector<KeyRow> out;
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      out.push_back({static_cast<long>(store.number("COMMON")), trimmed(store.field("KEYWORD")),
                     trimmed(store.field("NAME"))});
    }
    store.select(was);
    return out;
  }

  // The address records in record order, and their COMMON values.
  std::vector<Person> people() {
    const Area was = store.selected();
    store.select(Area::kB);
    std::vector<Person> out;
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      Person p{trimmed(store.field("COMPANY")),
               trimmed(store.field("FIRSTNAME")),
               trimmed(store.field("LASTNAME")),
               {}};
      for (std::size_t n = 0; n < 6; ++n)
        p.keys[n] = trimmed(store.field("KEY" + std::to_string(n + 1)));
      out.push_back(p);
    }
    store.select(was);
    return out;
  }
  std::vector<long> commons() {
    const Area was = store.selected();
    store.select(Area::kB);
    std::vector<long> out;
    for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
      store.go_to(r);
      out.push_back(static_cast<long>(store.number("COMMON")));
    }
    store.select(was);
    return out;
  }

  testing::TempDir dir;
  testing::Term term;
  RecordStore store;
  Session session;
};

// The model of an index: record numbers (from 1) sorted by the key each record gives,
// equal keys in record order.
template <typename KeyOf>
std::vector<std::uint32_t> sorted_by(const std::vector<Person>& people, KeyOf key_of) {
  std::vector<std::uint32_t> order(people.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i + 1;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return key_of(people[a - 1]) < key_of(people[b - 1]);
  });
  return order;
}

inline std::vector<std::uint32_t> by_last_name(const std::vector<Person>& p) {
  return sorted_by(p, [](const Person& x) { return upper(last_of(x)) + first_of(x); });
}
inline std::vector<std::uint32_t> by_first_name(const std::vector<Person>& p) {
  return sorted_by(p, [](const Person& x) { return upper(first_of(x)) + last_of(x); });
}
inline std::vector<std::uint32_t> by_company(const std::vector<Person>& p) {
  return sorted_by(p,
                   [](const Person& x) { return upper(company_of(x)) + last_of(x) + first_of(x); });
}
inline std::vector<std::uint32_t> by_company_only(const std::vector<Person>& p) {
  return sorted_by(p, [](const Person& x) { return upper(company_of(x)); });
}
inline std::vector<std::uint32_t> in_record_order(std::size_t n) {
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = i + 1;
  return order;
}
inline std::vector<std::uint32_t> by_keyword(const std::vector<KeyRow>& rows) {
  std::vector<std::uint32_t> order(rows.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i + 1;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const KeyRow& x = rows[a - 1];
    const KeyRow& y = rows[b - 1];
    return upper(padded(x.keyword, 15)) + padded(x.name, 47) <
           upper(padded(y.keyword, 15)) + padded(y.name, 47);
  });
  return order;
}

}  // namespace kd::test
