/*
 * Converts between numbers and the fixed-width text of numeric fields. format_number hands whole
 * values in the 32-bit unsigned range to format_whole_number, which builds the digits by integer
 * division, and formats the rest with printf's %f; both fill the width with asterisks on overflow.
 * parse_number drops blanks and NULs before strtod.
 */
#include "platform/record_store/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kd {

std::string format_number(double value, int width, int decimals) {
  // Whole numbers, link numbers above all, go without the general formatting: the text is
  // the same.
  if (value >= 0 && value <= 4294967295.0 && std::floor(value) == value) {
    std::string text;
    format_whole_number(static_cast<std::uint32_t>(value), width, decimals, text);
    return text;
  }
  if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(width), '*');
  std::array<char, 400> buf{};
  const double limit = 1e300;
  // Clamping bounds the %f text near 301 integer digits so it fits the 400-byte buffer.
  value = std::clamp(value, -limit, limit);
  std::snprintf(buf.data(), buf.size(), "%*.*f", width, decimals, value);
  std::string text(buf.data());
  // "-0" and "-0.00" are written without their sign.
  if (text.find_first_of("123456789") == std::string::npos) {
    const std::size_t minus = text.find('-');
    if (minus != std::string::npos) text[minus] = ' ';
  }
  if (text.size() > static_cast<std::size_t>(width))
    return std::string(static_cast<std::size_t>(width), '*');
  return text;
}

void format_whole_number(std::uint32_t value, int width, int decimals, std::string& out) {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  std::array<char, 16> digits{};
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  const std::size_t fraction = decimals > 0 ? static_cast<std::size_t>(decimals) + 1 : 0;
  out.assign(w, ' ');
  // For 123 with decimals 2, n = 3 and fraction = 3: width 6 gives "123.00", width 5 gives
  // "*****".
  if (n + fraction > w) {
    out.assign(w, '*');
    return;
  }
  std::size_t at = w - fraction - n;
  while (n > 0) out[at++] = digits[--n];
  if (fraction > 0) {
    out[at++] = '.';
    while (at < w) out[at++] = '0';
  }
}

double parse_number(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (c != ' ' && c != '\0') clean.push_back(c);
  if (clean.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(clean.c_str(), &end);
  // The whole cleaned text must be consumed and finite: "12a" and "inf" read as 0.
  return (end != nullptr && *end == '\0' && std::isfinite(v)) ? v : 0;
}

}  // namespace kd
