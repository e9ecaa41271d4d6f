#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/record_store.h"

// The lines of the two text formats of copy to text, one record at a time.
//
// Delimited: the fields separated by commas; character fields (and any type not named
// below) in double quotes with trailing blanks removed and no escaping; numeric fields as
// stored without leading blanks; dates as the eight stored digits or nothing when empty;
// logicals as the stored character. Fixed: the stored bytes of each field at full width.
// Both: CR LF after each line. Memo fields are never written.
namespace kd {

struct ExportField {
  std::size_t offset = 0;  // within the record
  std::size_t width = 0;
  char type = 'C';
};

// The fields of `names` (all fields in table order when empty), leaving out memo fields.
// Returns the first name the table does not have, or "" when all were found.
std::string export_fields(const std::vector<FieldInfo>& fields,
                          const std::vector<std::size_t>& offsets,
                          const std::vector<std::string>& names, std::vector<ExportField>& out);

void append_export_line(std::string_view record, const std::vector<ExportField>& fields,
                        TextFormat format, std::string& out);

}  // namespace kd
