#pragma once

#include <memory>
#include <string_view>

#include "platform/record_store/record_store.h"
#include "platform/terminal/terminal.h"

namespace kd {

// A GET on a field of the current record of the store's current work area: date fields
// are edited as dates, every other field as text of its stored width. A changed GET is
// replaced into the record that is current when it is stored, cut to the field's width.
std::unique_ptr<GetTarget> field_get(RecordStore& store, std::string_view field);

}  // namespace kd
