/*
 * Looks up fields by their upper-case names and builds Widths from a table's field list, 0 where a
 * field is missing.
 */
#include "tools/interchange/fields.h"

#include "data/tables.h"

namespace kd::interchange {

std::optional<Field> field_named(std::string_view upper_case_name) {
  for (int f = 0; f < kFieldCount; ++f) {
    if (field_name(f) == upper_case_name) return static_cast<Field>(f);
  }
  return std::nullopt;
}

Widths widths_of(const std::vector<FieldInfo>& fields) {
  Widths w{};
  for (const FieldInfo& info : fields) {
    // Names not in kFieldNames are skipped; a repeated name keeps its last width.
    if (const auto f = field_named(info.name)) w[*f] = info.width;
  }
  return w;
}

Widths default_widths() { return widths_of(default_address_fields()); }

}  // namespace kd::interchange
