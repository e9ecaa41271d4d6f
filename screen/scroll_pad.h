#pragma once

#include <string>
#include <string_view>

namespace kd {

struct Session;

// SCROLL(top, left, bottom, right, lines): on the rectangle of rows top..bottom and
// columns left..right (inclusive), in the current standard colour: 0 blanks it; n > 0
// moves its rows up n times, blanking the bottom row each time; n < 0 moves them down,
// blanking the top row. A region off the 25x80 screen, or with top >= bottom or
// left >= right, is left alone. The cursor does not move.
void SCROLL(Session& s, int top, int left, int bottom, int right, int lines);

// PAD(STRING, LENGTH): the text cut or blank-padded on the right to exactly LENGTH bytes.
std::string PAD(std::string_view STRING, int LENGTH);

}  // namespace kd
