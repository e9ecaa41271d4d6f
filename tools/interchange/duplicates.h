#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/interchange/fields.h"
#include "tools/interchange/text.h"

// The import's duplicates: entries that look like the same person or company, having the
// same name and company (compared without case, accents and blanks) or the same
// telephone digits (seven or more).
//
// Entries are taken one at a time, the book's in record order first, then the imported
// ones in the order read. One that matches an entry taken before it (by name first, then
// by each telephone in turn) is a duplicate and joins the group of the first entry it
// matches: a group is its first entry and those that joined it, directly or through one
// another. Only what matching needs is kept of an entry (its folded name, its telephone
// digits and where it is), so that a book of millions fits in little memory.
namespace kd::interchange {

// Where an entry is: a record of the book, or a line of an imported file.
struct Position {
  std::uint32_t file = 0;    // 0: the book; n: the n-th file of the import
  std::uint32_t number = 0;  // the record number, or the line the entry begins on
};

// What an entry is matched by: first and last name, '|', company, folded and without
// blanks (empty without a name or company); the digits of each telephone that has seven
// or more.
struct MatchKeys {
  std::string name;
  std::array<std::string, 3> phones;
  int phone_count = 0;

  // From a record's fields as stored (code page 437 bytes, trailing blanks or not):
  // `field(f)` gives the bytes of field f, empty when the table lacks it.
  template <typename FieldBytes>
  void take(const FieldBytes& field) {
    name.clear();
    const Cp437Fold& fold = Cp437Fold::get();
    fold.append(field(kFirstName), name);
    fold.append(field(kLastName), name);
    name += '|';
    fold.append(field(kCompany), name);
    std::erase(name, ' ');
    if (name == "|") name.clear();
    phone_count = 0;
    for (int n = 0; n < kPhones; ++n) {
      std::string& digits = phones[static_cast<std::size_t>(phone_count)];
      digits.clear();
      for (Field f : {phone_area(n), phone_exchange(n), phone_number(n)}) {
        for (char c : field(f)) {
          if (c >= '0' && c <= '9') digits += c;
        }
      }
      if (digits.size() >= 7) ++phone_count;
    }
  }
  void take(const Values& values) {
    take([&](Field f) -> const std::string& { return values[f]; });
  }
};

class Duplicates {
 public:
  Duplicates();
  ~Duplicates();
  Duplicates(const Duplicates&) = delete;
  Duplicates& operator=(const Duplicates&) = delete;

  // Takes the entry at `where`. Returns true when it is a duplicate; `new_group` then
  // tells whether it is the first imported duplicate of its group (name the group with
  // name_group). Later entries are matched against this one too, unless it is a
  // duplicate and `match_if_duplicate` is false (it is left out of the book).
  bool add(Position where, const MatchKeys& keys, bool match_if_duplicate, bool& new_group);
  // Names the group of the entry added last, as the report shows it.
  void name_group(std::string title);
  // Lets go of the keys once the last entry is added; what the report needs stays.
  void stop_matching();

  // The imported entries that were duplicates, and the groups they are in.
  std::size_t duplicates() const { return duplicates_; }
  std::size_t groups() const { return group_names_.size(); }

  // One line per group that holds an imported duplicate, in the order of their first
  // duplicates: the group's name, its entries in order ("entries 27 and 31 of the book;
  // more.vcf lines 1 and 9") and how they match. `files` names file n at n - 1.
  void write_groups(std::ostream& out, const std::vector<std::string>& files) const;

 private:
  class Keys;
  std::uint32_t first_of(std::uint32_t entry) const;

  std::unique_ptr<Keys> keys_;
  std::vector<Position> where_;
  // The entry each one joined (itself for the first of a group), and how it matched it.
  std::vector<std::uint32_t> joined_;
  std::vector<std::uint8_t> how_;
  // The groups named, by their first entry.
  std::vector<std::pair<std::uint32_t, std::string>> group_names_;
  std::size_t duplicates_ = 0;
};

}  // namespace kd::interchange
