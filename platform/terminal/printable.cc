#include "platform/terminal/printable.h"

#include <cstddef>
#include <cstdint>

namespace kd {
namespace {

// The length of the well-formed UTF-8 sequence at `s[i]`, 0 when none starts there (the
// table of well-formed byte sequences: no overlong form, no surrogate, nothing past
// U+10FFFF). `cp` receives the character.
std::size_t sequence_at(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  const std::uint8_t lead = b(0);
  std::size_t n = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07u;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const std::uint8_t c = b(k);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  return n;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

}  // namespace

std::string printable_utf8(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    std::size_t n = sequence_at(bytes, i, cp);
    if (n > 0 && !is_control(cp)) {
      out.append(bytes.substr(i, n));
      i += n;
      continue;
    }
    if (n == 0) n = 1;  // a byte that starts no character stands alone
    for (std::size_t k = i; k < i + n; ++k) {
      const auto u = static_cast<std::uint8_t>(bytes[k]);
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
    i += n;
  }
  return out;
}

}  // namespace kd
