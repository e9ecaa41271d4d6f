/*
 * Screen helpers that work straight on the screen buffer. SCROLL shifts or blanks a rectangle cell
 * by cell in the standard colour, and PAD fits a text to a fixed width.
 */
#include "screen/scroll_pad.h"

#include "screen/session.h"

namespace kd {

void SCROLL(Session& s, int top, int left, int bottom, int right, int lines) {
  if (top < 0 || left < 0 || bottom >= kRows || right >= kCols) return;
  if (top >= bottom || left >= right) return;
  ScreenBuffer& scr = s.term.screen();
  const std::uint8_t attr = s.term.colours().standard;
  auto blank_row = [&](int row) {
    for (int c = left; c <= right; ++c) scr.put(row, c, ' ', attr);
  };
  auto copy_row = [&](int to, int from) {
    for (int c = left; c <= right; ++c) {
      const Cell cell = scr.at(from, c);
      scr.put(to, c, cell.ch, cell.attr);
    }
  };
  const int height = bottom - top + 1;
  // A shift as large as the region's height leaves nothing to copy, so it blanks the region just
  // as 0 does.
  if (lines == 0 || lines >= height || lines <= -height) {
    for (int r = top; r <= bottom; ++r) blank_row(r);
    return;
  }
  if (lines > 0) {
    // Rows are copied top-down so that each source row is read before it is overwritten; for
    // example, rows 5-9 moved up 2 copy 7 to 5, 8 to 6 and 9 to 7, then blank rows 8-9.
    for (int r = top; r <= bottom - lines; ++r) copy_row(r, r + lines);
    for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r);
  } else {
    const int n = -lines;
    // Rows are copied bottom-up for the downward shift, for the same reason.
    for (int r = bottom; r >= top + n; --r) copy_row(r, r - n);
    for (int r = top; r < top + n; ++r) blank_row(r);
  }
}

std::string PAD(std::string_view STRING, int LENGTH) {
  if (LENGTH <= 0) return {};
  std::string out(STRING.substr(0, static_cast<std::size_t>(LENGTH)));
  out.resize(static_cast<std::size_t>(LENGTH), ' ');
  return out;
}

}  // namespace kd
