#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The bytes an N(width, decimals) field stores for a number.
namespace kd {

// Right-aligned in `width`, with `decimals` digits after a "."; "-0" is written without
// its sign; asterisks across the width when the number does not fit or is not finite.
std::string format_number(double value, int width, int decimals);

// The same text for a whole number, without going through floating point (format_number
// takes this way for whole numbers): the renumbering pass of pack writes one per record.
void format_whole_number(std::uint32_t value, int width, int decimals, std::string& out);
// A numeric key or field as a number: blanks, NULs and leading zeros allowed; anything
// unreadable counts as 0.
double parse_number(std::string_view text);

}  // namespace kd
