#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A contact as the interchange formats describe one, before it is fitted into the
// address table's fields (mapping.h) or after it was taken from them. All text is UTF-8.
namespace kd::interchange {

struct PostalAddress {
  std::string po_box;
  std::string extended;  // second address line
  std::string street;    // may hold several lines
  std::string city;
  std::string region;
  std::string postal_code;
  std::string country;
  std::string label;  // "home", "work", ... as the source names it
  bool preferred = false;
};

struct Phone {
  std::string number;              // as written ("+1 555 123 4567", "tel:+1-555-...")
  std::vector<std::string> types;  // lower case: "home", "work", "cell", "fax", ...
  std::string label;               // a free description ("After 6pm"), when the source has one
  bool preferred = false;
};

struct Entry {
  std::string source;  // the file the entry came from
  int line = 0;        // where it begins there

  std::string formatted_name;  // FN, "Display Name", abook's name
  std::string family;
  std::string given;
  std::string additional;  // middle names
  std::string prefix;
  std::string suffix;
  std::vector<std::string> organizations;  // the first is the company
  std::vector<PostalAddress> addresses;
  std::vector<Phone> phones;
  std::vector<std::string> emails;
  std::vector<std::string> urls;
  std::string birthday;
  std::vector<std::string> nicknames;
  // Keyword slots in order; an empty item keeps its slot blank.
  std::vector<std::string> categories;
  std::vector<std::string> notes;  // each may hold several lines
  std::string revision;            // a date, "YYYY-MM-DD..." or "YYYYMMDD..."
  std::string uid;                 // written by the exports; not read
  // Exact stored values for address-table fields the format has no place for, by field
  // name ("PH1_NOTE"), written by our own exports.
  std::vector<std::pair<std::string, std::string>> exact;
  // What the source held that has no place at all ("PHOTO (4 KB)", "X-SPOUSE: Ann").
  std::vector<std::string> left_out;
};

// Takes the entries a reader gives, one at a time, in the order of the file.
using EntrySink = std::function<void(Entry&&)>;

// Bytes a reader cannot take: where (the line in the file) and what.
struct ParseError : std::runtime_error {
  ParseError(int at, const std::string& what) : std::runtime_error(what), line(at) {}
  int line;
};

}  // namespace kd::interchange
