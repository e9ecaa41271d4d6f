// libFuzzer target: the ldif reader on any bytes. A bad file must give a ParseError, never a
// crash, a hang or a sanitizer report; what it reads must fit the address table, and our
// own export of it must read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/interchange/formats.h"
#include "tools/interchange/mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kd::interchange;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Entry> entries;
  try {
    entries = read_entries(Format::kLdif, bytes, "fuzz");
  } catch (const ParseError&) {
    return 0;
  }
  EntryWriter writer(Format::kLdif, VcardVersion::k40, default_widths(), "20240101");
  std::string text = writer.begin();
  std::size_t count = 0;
  for (const Entry& e : entries) {
    const Mapped m = map_entry(e, default_widths(), "20240101");
    text += writer.entry(m.values, "urn:uuid:fuzz");
    if (++count == 20) break;
  }
  text += writer.end();
  if (read_entries(Format::kLdif, text, "again").size() != count) __builtin_trap();
  return 0;
}
