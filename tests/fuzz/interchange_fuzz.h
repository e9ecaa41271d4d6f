#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/interchange/formats.h"
#include "tools/interchange/mapping.h"

// The body of the interchange readers' fuzz targets: any bytes read as `format` must give
// entries or a ParseError, never a crash, a hang or a sanitizer report; what is read must
// fit the address table, and our own export of it must read back as as many entries.
namespace kd::interchange {

inline int fuzz_reader(Format format, const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Entry> entries;
  try {
    entries = read_entries(format, bytes, "fuzz");
  } catch (const ParseError&) {
    return 0;
  }
  EntryWriter writer(format, VcardVersion::k40, default_widths());
  std::string text = writer.begin();
  std::size_t count = 0;
  for (const Entry& e : entries) {
    const Mapped m = map_entry(e, default_widths(), "20240101");
    text += writer.entry(m.values, "urn:uuid:fuzz");
    if (++count == 20) break;
  }
  text += writer.end();
  if (read_entries(format, text, "again").size() != count) __builtin_trap();
  return 0;
}

}  // namespace kd::interchange
