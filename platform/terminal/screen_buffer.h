#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The 25x80 text screen as the program draws it: each cell a code page 437 byte and
// a PC attribute byte (bits 0-3 foreground, 4-6 background, 7 blink), plus the cursor.
// Drawing writes cells here; a display back end shows the buffer.
namespace kd {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenBuffer {
 public:
  // The cell at (row, col); a position off the screen reads as a blank default cell.
  const Cell& at(int row, int col) const {
    static constexpr Cell kOff{};
    if (row < 0 || row >= kRows || col < 0 || col >= kCols) return kOff;
    return cells_[static_cast<std::size_t>(idx(row, col))];
  }
  // Writes one cell; positions off the screen are ignored.
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr);
  // Writes the bytes left to right from (row, col), cut at the right edge.
  void put_text(int row, int col, std::string_view bytes, std::uint8_t attr);
  void fill(std::uint8_t ch, std::uint8_t attr);
  // Moves every row up by one; the bottom row becomes blanks in `attr`.
  void scroll_up(std::uint8_t attr);

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  bool cursor_visible() const { return cursor_visible_; }
  // Positions off the screen are pulled to its nearest edge.
  void set_cursor(int row, int col);
  void set_cursor_visible(bool on) { cursor_visible_ = on; }

  // The whole screen as plain text rows (code page 437 bytes), for diagnostics.
  std::string_view row_bytes(int row, std::array<char, kCols>& out) const;

  friend bool operator==(const ScreenBuffer&, const ScreenBuffer&) = default;

 private:
  static int idx(int row, int col) { return row * kCols + col; }
  std::array<Cell, kRows * kCols> cells_{};
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  bool cursor_visible_ = true;
};

}  // namespace kd
