#pragma once

#include <cstdint>
#include <string_view>

// Colour strings: up to five comma-separated "foreground/background" pairs, in the order
// standard, enhanced, border, background, unselected. Letters in either case and any
// order: N 0, B 1, G 2, R 4, W 7, adding up ("GR" brown 6); "+" bright (+8) and "*"
// blink (bit 7) on either side of the slash; blanks ignored. An omitted pair keeps its
// value, except that unselected follows the enhanced pair of the same string when the
// string has no fifth pair. "" restores the defaults.
namespace kd {

struct Colours {
  std::uint8_t standard = 0x07;  // white on black
  std::uint8_t enhanced = 0x70;  // black on white
  std::uint8_t border = 0x00;
  std::uint8_t background = 0x00;
  std::uint8_t unselected = 0x70;  // black on white
  friend bool operator==(const Colours&, const Colours&) = default;
};

// The colours after applying the colour string `text` to `current`.
Colours apply_colour_string(const Colours& current, std::string_view text);

// One "fg/bg" pair as an attribute byte ("W+/B" -> 0x1F); a pair that names no colour
// on a side gives black on that side.
std::uint8_t attribute_of(std::string_view pair);

}  // namespace kd
