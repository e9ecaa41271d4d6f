#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/terminal/screen_buffer.h"

// Screen pictures for assertions: a region as UTF-8 text rows (code page 437 glyphs, so
// frames read as box-drawing characters), or as an attribute picture in which a legend
// names each attribute byte by a letter. Regions are inclusive: rows r0..r1, columns
// c0..c1.
namespace kd::testing {

using Picture = std::vector<std::string>;
// Attribute byte -> the letter that stands for it in an attribute picture. Bytes the
// legend does not name show as '?'.
using Legend = std::map<std::uint8_t, char>;

Picture text(const ScreenBuffer& s, int r0, int c0, int r1, int c1);
// One row's columns c0..c1 as UTF-8.
std::string text_row(const ScreenBuffer& s, int row, int c0, int c1);
Picture attrs(const ScreenBuffer& s, int r0, int c0, int r1, int c1, const Legend& legend);
// The region's attribute bytes in hexadecimal, for failure messages.
std::string attr_hex(const ScreenBuffer& s, int r0, int c0, int r1, int c1);
// The whole screen with row numbers, a column ruler and the cursor, for failure messages.
std::string dump(const ScreenBuffer& s);

// Success when the pictures are equal; otherwise expected and actual side by side, with
// the differing rows marked.
::testing::AssertionResult same_picture(const Picture& actual, const Picture& expected);
// Number of characters (not bytes) in UTF-8 text.
std::size_t glyph_count(const std::string& utf8);

// `picture` with each row of `block` written over it from row `row`, column `col`, one
// character a cell; cells the block's rows do not reach keep what they hold. The picture
// starts at row 0, column 0 and must already hold every cell written.
Picture overlaid(Picture picture, int row, int col, const Picture& block);

}  // namespace kd::testing
