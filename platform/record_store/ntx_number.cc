// Seeking a number in an index on a numeric field. The keys are the field's text:
// right-aligned in the field's width with leading blanks ("     12"); indexes from other
// writers may pad with zeros ("0000012") or end each key with a NUL. Besides the field's
// own text, keys are read as numbers, so that all of these find 12, compared in units of
// the key's last decimal. A number not found leaves the cursor on the first greater one
// (by value) or invalid.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/record_store/ntx_index.h"

namespace kd {
namespace {

// The number a key holds: blanks, then an optional '-', digits and a fraction; whatever
// follows (blanks, a NUL) is not part of it. A blank or unreadable key reads as 0, as a
// blank numeric field does.
double key_number(std::string_view key) {
  std::size_t at = key.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  double value = 0;
  const auto [end, err] =
      std::from_chars(key.data() + at, key.data() + key.size(), value, std::chars_format::fixed);
  (void)end;
  return err == std::errc() ? value : 0;
}

}  // namespace

Status ntx_seek_number(NtxIndex& index, double number, NtxCursor& cur, bool& found) {
  found = false;
  // First the text as this store writes the field: exact, whatever the sign.
  char text[64];
  const int width = index.key_size();
  const int length = std::snprintf(text, sizeof text, "%*.*f", width, index.decimals(), number);
  if (length == width && length < static_cast<int>(sizeof text)) {
    Status s = index.seek(std::string_view(text, static_cast<std::size_t>(length)), cur, found);
    if (!s.ok() || found) return s;
  }
  // Then by value, for keys padded otherwise: their byte order is the order of their
  // values as long as the values are not negative.
  const double scale = std::pow(10.0, index.decimals());
  const auto units = [scale](double value) { return std::nearbyint(value * scale); };
  const double target = units(number);
  Status s = index.partition_point(
      [&](std::string_view key) { return units(key_number(key)) < target; }, cur);
  if (!s.ok() || !cur.valid()) return s;
  NtxEntry entry;
  if (s = index.entry(cur, entry); !s.ok()) return s;
  found = units(key_number(entry.key)) == target;
  return Status::Ok();
}

}  // namespace kd
