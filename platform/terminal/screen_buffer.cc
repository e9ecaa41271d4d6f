#include "platform/terminal/screen_buffer.h"

#include <algorithm>

namespace kd {

void ScreenBuffer::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  cells_[static_cast<std::size_t>(idx(row, col))] = Cell{ch, attr};
}

void ScreenBuffer::put_text(int row, int col, std::string_view bytes, std::uint8_t attr) {
  if (row < 0 || row >= kRows) return;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const long c = static_cast<long>(col) + static_cast<long>(i);
    if (c >= kCols) break;
    if (c < 0) continue;
    put(row, static_cast<int>(c), static_cast<std::uint8_t>(bytes[i]), attr);
  }
}

void ScreenBuffer::fill(std::uint8_t ch, std::uint8_t attr) { cells_.fill(Cell{ch, attr}); }

void ScreenBuffer::set_cursor(int row, int col) {
  // The hardware cursor can only stand on the screen; an output position beyond the
  // right edge (text ending in column 79) leaves it in the last column.
  cursor_row_ = std::clamp(row, 0, kRows - 1);
  cursor_col_ = std::clamp(col, 0, kCols - 1);
}

void ScreenBuffer::scroll_up(std::uint8_t attr) {
  std::copy(cells_.begin() + kCols, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kCols, cells_.end(), Cell{' ', attr});
}

std::string_view ScreenBuffer::row_bytes(int row, std::array<char, kCols>& out) const {
  for (int c = 0; c < kCols; ++c)
    out[static_cast<std::size_t>(c)] = static_cast<char>(at(row, c).ch);
  return {out.data(), out.size()};
}

}  // namespace kd
