/*
 * Keeps the default layouts of both tables as function-local statics, built once on first use and
 * returned by reference. create_missing_tables builds either table from these layouts when it is
 * absent.
 */
#include "data/tables.h"

#include <string>

namespace kd {
namespace {

std::vector<FieldInfo> make_address_fields() {
  // The order of pushes is the table's field order.
  std::vector<FieldInfo> f = {
      {"COMPANY", 'C', 30, 0},  {"FIRSTNAME", 'C', 20, 0}, {"LASTNAME", 'C', 25, 0},
      {"ADDRESS1", 'C', 30, 0}, {"ADDRESS2", 'C', 30, 0},  {"CITY", 'C', 25, 0},
      {"STATE", 'C', 20, 0},    {"ZIP1", 'C', 5, 0},       {"ZIP2", 'C', 4, 0},
  };
  for (int n = 1; n <= 3; ++n) {
    const std::string p = "PH" + std::to_string(n) + "_";
    f.push_back({p + "AREA", 'C', 3, 0});
    f.push_back({p + "EX", 'C', 3, 0});
    f.push_back({p + "NO", 'C', 4, 0});
    f.push_back({p + "NOTE", 'C', 14, 0});
  }
  f.push_back({"UPDATED", 'D', 8, 0});
  // Six 15-character keyword slots, KEY1 to KEY6.
  for (int n = 1; n <= 6; ++n) f.push_back({"KEY" + std::to_string(n), 'C', 15, 0});
  for (int n = 1; n <= 3; ++n) f.push_back({"NOTE" + std::to_string(n), 'C', 50, 0});
  // COMMON is the link number, numeric, seven digits wide with no decimals.
  f.push_back({"COMMON", 'N', 7, 0});
  return f;
}

}  // namespace

const std::vector<FieldInfo>& default_address_fields() {
  // Initialised on the first call, which C++ makes thread-safe. Later calls return the same
  // vector.
  static const std::vector<FieldInfo> fields = make_address_fields();
  return fields;
}

const std::vector<FieldInfo>& default_keyword_fields() {
  // NAME holds a 25-character last name, ", " and a 20-character first name uncut.
  static const std::vector<FieldInfo> fields = {
      {"COMMON", 'N', 7, 0}, {"KEYWORD", 'C', 15, 0}, {"NAME", 'C', 47, 0}};
  return fields;
}

void create_missing_tables(RecordStore& store) {
  // Each table is checked on its own, so a missing one is created while the other keeps its
  // records.
  if (!store.table_exists(kKeywordTable))
    store.create_table(kKeywordTable, default_keyword_fields());
  if (!store.table_exists(kAddressTable))
    store.create_table(kAddressTable, default_address_fields());
}

}  // namespace kd
