#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/record_store.h"

// The address table's fields as the interchange sees them: one value per field of the
// default layout, each as the table stores it (code page 437 bytes) without its trailing
// blanks. UPDATED is "YYYYMMDD" or empty, COMMON the number's digits.
namespace kd::interchange {

enum Field : int {
  kCompany,
  kFirstName,
  kLastName,
  kAddress1,
  kAddress2,
  kCity,
  kState,
  kZip1,
  kZip2,
  kPh1Area,
  kPh1Ex,
  kPh1No,
  kPh1Note,
  kPh2Area,
  kPh2Ex,
  kPh2No,
  kPh2Note,
  kPh3Area,
  kPh3Ex,
  kPh3No,
  kPh3Note,
  kUpdated,
  kKey1,
  kKey2,
  kKey3,
  kKey4,
  kKey5,
  kKey6,
  kNote1,
  kNote2,
  kNote3,
  kCommon,
  kFieldCount
};

inline constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "COMPANY",  "FIRSTNAME", "LASTNAME", "ADDRESS1", "ADDRESS2", "CITY",     "STATE",  "ZIP1",
    "ZIP2",     "PH1_AREA",  "PH1_EX",   "PH1_NO",   "PH1_NOTE", "PH2_AREA", "PH2_EX", "PH2_NO",
    "PH2_NOTE", "PH3_AREA",  "PH3_EX",   "PH3_NO",   "PH3_NOTE", "UPDATED",  "KEY1",   "KEY2",
    "KEY3",     "KEY4",      "KEY5",     "KEY6",     "NOTE1",    "NOTE2",    "NOTE3",  "COMMON"};

inline constexpr int kPhones = 3;
inline constexpr int kKeys = 6;
inline constexpr int kNotes = 3;

// Telephone n (0..2): its area code, exchange, number and description fields.
constexpr Field phone_area(int n) { return static_cast<Field>(kPh1Area + 4 * n); }
constexpr Field phone_exchange(int n) { return static_cast<Field>(kPh1Ex + 4 * n); }
constexpr Field phone_number(int n) { return static_cast<Field>(kPh1No + 4 * n); }
constexpr Field phone_note(int n) { return static_cast<Field>(kPh1Note + 4 * n); }
constexpr Field key_field(int n) { return static_cast<Field>(kKey1 + n); }
constexpr Field note_field(int n) { return static_cast<Field>(kNote1 + n); }

// One item per field of the default layout, indexed by Field.
template <typename T>
struct PerField {
  std::array<T, kFieldCount> items{};
  T& operator[](int f) { return items[static_cast<std::size_t>(f)]; }
  const T& operator[](int f) const { return items[static_cast<std::size_t>(f)]; }
  friend bool operator==(const PerField&, const PerField&) = default;
};

using Values = PerField<std::string>;
// The width of each field in a table; 0 where the table lacks the field.
using Widths = PerField<int>;
// Where each field's bytes begin in a record.
using Offsets = PerField<std::size_t>;

inline std::string_view field_name(int f) { return kFieldNames[static_cast<std::size_t>(f)]; }

std::optional<Field> field_named(std::string_view upper_case_name);
Widths widths_of(const std::vector<FieldInfo>& fields);
Widths default_widths();

// `bytes` without trailing blanks (eight at a time: most of a record is padding).
inline std::string_view trimmed(std::string_view bytes) {
  std::size_t n = bytes.size();
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  while (n >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + n - 8, 8);
    if (word != kBlanks) break;
    n -= 8;
  }
  while (n > 0 && bytes[n - 1] == ' ') --n;
  return bytes.substr(0, n);
}

}  // namespace kd::interchange
