#pragma once

#include <cstdint>
#include <string>

#include "platform/record_store/record_store.h"

namespace kd {

// The bytes a numeric field stores for a whole number: right-aligned in the field's
// width, with a "." and `decimals` zeros when it has decimals.
std::string stored_number_text(std::uint32_t value, const FieldInfo& field);

// The field of that name (upper case) among `fields`, or nullptr.
const FieldInfo* find_field(const std::vector<FieldInfo>& fields, std::string_view name);

}  // namespace kd
