/*
 * Draws into the screen_ buffer in the standard colour from colours_; present() hands the buffer
 * to the display. say leaves the cursor just after its text. line_out uses that cursor row to find
 * the next line and scrolls from the bottom row. clear also drops the pending GETs.
 */
#include "platform/terminal/terminal.h"

#include <string>

#include "platform/terminal/pending_get.h"

namespace kd {
namespace {

struct FrameChars {
  std::uint8_t top_left, top, top_right, right, bottom_right, bottom, bottom_left, left;
};

// Code page 437 bytes, given in the order of the FrameChars fields.
constexpr FrameChars kSingleFrame{218, 196, 191, 179, 217, 196, 192, 179};
constexpr FrameChars kDoubleFrame{201, 205, 187, 186, 188, 205, 200, 186};

}  // namespace

Terminal::Terminal(Display& display, KeySource& keys, TimeSource& time)
    : display_(display), keys_(keys), time_(time) {}

Terminal::~Terminal() = default;

void Terminal::set_colour(std::string_view text) { colours_ = apply_colour_string(colours_, text); }

void Terminal::set_cursor(bool visible) { screen_.set_cursor_visible(visible); }

void Terminal::clear() {
  screen_.fill(' ', colours_.standard);
  screen_.set_cursor(0, 0);
  gets_.clear();
}

void Terminal::say(int row, int col, std::string_view text) {
  screen_.put_text(row, col, text, colours_.standard);
  // The buffer clamps the cursor, so text ending in the last column leaves it there. line_out
  // depends on this row.
  screen_.set_cursor(row, col + static_cast<int>(text.size()));
}

void Terminal::say_number(int row, int col, long long value, int width) {
  std::string digits = std::to_string(value);
  // Pads on the left only; a number wider than `width` is shown whole.
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  }
  say(row, col, digits);
}

void Terminal::say_date(int row, int col, const Date& d) { say(row, col, date_text(d, century_)); }

void Terminal::box(int top, int left, int bottom, int right, BoxStyle style) {
  // A frame with inverted corners draws nothing; a single row or column is allowed.
  if (bottom < top || right < left) return;
  const FrameChars& f = style == BoxStyle::kSingle ? kSingleFrame : kDoubleFrame;
  const std::uint8_t a = colours_.standard;
  for (int c = left + 1; c < right; ++c) {
    screen_.put(top, c, f.top, a);
    screen_.put(bottom, c, f.bottom, a);
  }
  for (int r = top + 1; r < bottom; ++r) {
    screen_.put(r, left, f.left, a);
    screen_.put(r, right, f.right, a);
  }
  // Corners are written last so they overwrite the edge lines where those meet.
  screen_.put(top, left, f.top_left, a);
  screen_.put(top, right, f.top_right, a);
  screen_.put(bottom, right, f.bottom_right, a);
  screen_.put(bottom, left, f.bottom_left, a);
}

void Terminal::line_out(std::string_view text) {
  int row = screen_.cursor_row() + 1;
  // From the last row the screen scrolls, and the text goes on row 24.
  if (row >= kRows) {
    screen_.scroll_up(colours_.standard);
    row = kRows - 1;
  }
  say(row, 0, text);
}

void Terminal::present() { display_.present(screen_); }

}  // namespace kd
