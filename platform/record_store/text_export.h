#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/file_system.h"
#include "platform/record_store/record_store.h"
#include "platform/record_store/status.h"
#include "platform/record_store/work_area.h"

// Copy to text: the records of a work area written as a text file, replaced whole
// (AtomicFile), in one of two formats made one record at a time.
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

// Writes the records of `area` from the first of its controlling order to its end, those
// for which `condition` holds (all when empty), with the fields named (all when empty),
// replacing `path` (named `display` by the program) through `files`. A final 0x1A after
// the last line; a file with no record is empty. Leaves the area at its end.
[[nodiscard]] Status copy_to_text(WorkArea& area, FileSystem& files,
                                  const std::filesystem::path& path, std::string_view display,
                                  const std::vector<std::string>& field_names,
                                  const std::function<bool()>& condition, TextFormat format);

}  // namespace kd
