#include "data/link_number.h"

#include <algorithm>

namespace kd {

// For example, 7 in a field of width 6 with 2 decimals becomes "7.00", padded to "  7.00".
std::string stored_number_text(std::uint32_t value, const FieldInfo& field) {
  std::string digits = std::to_string(value);
  if (field.decimals > 0) {
    digits += '.';
    digits.append(static_cast<std::size_t>(field.decimals), '0');
  }
  // A negative width counts as zero, and text that is already as wide as the field or wider is
  // returned whole, uncut.
  const auto width = static_cast<std::size_t>(std::max(field.width, 0));
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), ' ') + digits;
}

const FieldInfo* find_field(const std::vector<FieldInfo>& fields, std::string_view name) {
  for (const FieldInfo& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace kd
