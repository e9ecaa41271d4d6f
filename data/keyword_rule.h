#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/record_store.h"

// The keyword rule: which keyword entries one address record yields.
//
// A value takes part when it is present, that is when its first two characters are not
// both blanks (the characters after the second are not looked at). A record whose first
// or last name is present yields one person entry per present keyword, KEY1 to KEY6 in
// turn, named "<last name, trailing blanks removed>, <first name as stored>"; then, if its
// company is present, one company entry per present keyword, named by the company as
// stored. Every entry carries the record's link number.
//
// The rule is written once (keyword_rule.cc) and has two forms: one on the working values
// of a record (keyword_entries, for one record at a time through the store's fields), and
// one on a record's bytes that lays the entries out as keyword records in a caller's
// buffer (KeywordRecords, for passes over the whole address table).
namespace kd {

// The working values taken from one address record, each at its full stored width.
struct AddressNames {
  double common = 0;                // CN, from COMMON
  std::array<std::string, 6> keys;  // K1 .. K6, from KEY1 .. KEY6
  std::string first;                // FN, from FIRSTNAME
  std::string last;                 // LN, from LASTNAME
  std::string company;              // CY, from COMPANY
};

// One keyword entry before it is stored: the keyword table cuts longer values to its
// fields' widths.
struct KeywordEntry {
  double common = 0;
  std::string keyword;
  std::string name;
  friend bool operator==(const KeywordEntry&, const KeywordEntry&) = default;
};

// The blank test: false when the first two characters are both blanks.
bool is_present(std::string_view value);

// The entries the rule yields for one record, in the order they are appended.
std::vector<KeywordEntry> keyword_entries(const AddressNames& record);

// True when any of KEY1 .. KEY6 of the current record of the current area is present.
bool has_present_keyword(const RecordStore& store);

// The working values of the current record of the current area (an address table).
AddressNames read_address_names(const RecordStore& store);

// Appends the entries to the table of the current area (a keyword table): per entry a
// blank record, then COMMON, KEYWORD and NAME replaced in that order. The last entry
// appended stays current.
void append_keyword_entries(RecordStore& store, const std::vector<KeywordEntry>& entries);

// The rule applied to the current record of work area B, its entries appended to the
// keyword table in work area A. Leaves work area A current.
void add_keyword_entries_of_current(RecordStore& store);

// The rule on a record's bytes: the keyword records an address record yields, laid out
// byte for byte as appending the entries one by one (append_keyword_entries) stores them.
class KeywordRecords {
 public:
  // For the address table open in work area B and the keyword table open in work area A;
  // nothing when either lacks a field the rule reads or writes, or has it as another type.
  // Leaves the current area as it was.
  static std::optional<KeywordRecords> of_tables(RecordStore& store);

  // The length of one keyword record, its deletion byte included.
  std::size_t record_length() const { return record_.size(); }
  // Appends to `out` the keyword records `address` yields (a whole address record, its
  // deletion byte first) in the rule's order; returns how many.
  std::uint32_t append(std::string_view address, std::string& out);

 private:
  // Where a field lies in a record (the deletion byte is byte 0).
  struct Place {
    std::size_t offset = 0;
    std::size_t width = 0;
    int decimals = 0;
  };

  KeywordRecords() = default;
  static void put(std::string& record, const Place& at, std::string_view text);

  std::array<Place, 6> keys_;  // in an address record
  Place common_;
  Place first_;
  Place last_;
  Place company_;
  Place out_common_;  // in a keyword record
  Place out_keyword_;
  Place out_name_;
  std::string record_;  // the keyword record being made
  std::string person_;  // the person's display name being made
};

}  // namespace kd
