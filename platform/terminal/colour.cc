/*
 * Turns colour strings into PC attribute bytes, with the foreground in the low nibble, the
 * background in bits 4-6, bright as 0x08 and blink as 0x80. attribute_of builds one byte from a
 * single pair. apply_colour_string splits the text at commas and writes each non-blank part into
 * the next slot of a copy of the current colours.
 */
#include "platform/terminal/colour.h"

#include <array>
#include <cstddef>

namespace kd {
namespace {

constexpr std::uint8_t kBright = 0x08;
constexpr std::uint8_t kBlink = 0x80;

// The colour bits a letter stands for; 0 for any other character. Letters combine by
// their bits, so a repeated letter ("BB") does not turn into another colour.
std::uint8_t letter_bits(char c) {
  switch (c) {
    case 'b':
    case 'B':
      return 1;
    case 'g':
    case 'G':
      return 2;
    case 'r':
    case 'R':
      return 4;
    case 'w':
    case 'W':
      return 7;
    default:
      return 0;
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool all_blank(std::string_view s) {
  for (char c : s) {
    if (!is_blank(c)) return false;
  }
  return true;
}

}  // namespace

// Example "W+/B": fg 7, flags 0x08, bg 1, giving 0x08|0x07|0x10 = 0x1F; '+' after the slash still
// brightens the foreground.
std::uint8_t attribute_of(std::string_view pair) {
  std::uint8_t fg = 0;
  std::uint8_t bg = 0;
  std::uint8_t flags = 0;
  bool background_side = false;
  for (char c : pair) {
    if (c == '/') {
      background_side = true;
    } else if (c == '+') {
      flags |= kBright;  // bright always belongs to the foreground
    } else if (c == '*') {
      flags |= kBlink;
    } else if (background_side) {
      bg |= letter_bits(c);
    } else {
      fg |= letter_bits(c);
    }
  }
  return static_cast<std::uint8_t>(flags | fg | (bg << 4));
}

Colours apply_colour_string(const Colours& current, std::string_view text) {
  // Blank text gives the defaults, not `current`.
  if (all_blank(text)) return Colours{};
  Colours out = current;
  const std::array<std::uint8_t*, 5> slots = {&out.standard, &out.enhanced, &out.border,
                                              &out.background, &out.unselected};
  bool named_enhanced = false;
  bool named_unselected = false;
  std::size_t slot = 0;
  std::size_t start = 0;
  // Parts after the fifth comma are never read.
  while (slot < slots.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // A blank part such as the first of ",W/B" leaves its slot as it was.
    if (!all_blank(part)) {
      *slots[slot] = attribute_of(part);
      named_enhanced |= slot == 1;
      named_unselected |= slot == 4;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
    ++slot;
  }
  // Only an enhanced pair named in this same string is copied into unselected.
  if (named_enhanced && !named_unselected) out.unselected = out.enhanced;
  return out;
}

}  // namespace kd
