/*
 * Turns regions of a ScreenBuffer into pictures for assertions. Text rows convert each cell's code
 * page 437 byte to UTF-8, attribute rows map each byte through the legend, and attr_hex and dump
 * give raw views for failure messages. same_picture compares row by row and pads by characters
 * rather than bytes, so multibyte box-drawing glyphs line up. overlaid edits an expected picture
 * one cell at a time by first splitting its rows into UTF-8 characters.
 */
#include "testing/screen_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/terminal/cp437.h"

namespace kd::testing {

std::string text_row(const ScreenBuffer& s, int row, int c0, int c1) {
  std::string out;
  // Columns are inclusive: c0 = 0 and c1 = 3 give four characters, though each may take several
  // bytes.
  for (int c = c0; c <= c1; ++c) append_utf8(out, cp437_to_unicode(s.at(row, c).ch));
  return out;
}

Picture text(const ScreenBuffer& s, int r0, int c0, int r1, int c1) {
  Picture p;
  for (int r = r0; r <= r1; ++r) p.push_back(text_row(s, r, c0, c1));
  return p;
}

Picture attrs(const ScreenBuffer& s, int r0, int c0, int r1, int c1, const Legend& legend) {
  Picture p;
  for (int r = r0; r <= r1; ++r) {
    std::string row;
    for (int c = c0; c <= c1; ++c) {
      const auto it = legend.find(s.at(r, c).attr);
      // An unnamed byte shows as '?', so an unexpected colour makes the row differ instead of
      // vanishing.
      row += it == legend.end() ? '?' : it->second;
    }
    p.push_back(row);
  }
  return p;
}

std::string attr_hex(const ScreenBuffer& s, int r0, int c0, int r1, int c1) {
  std::string out;
  std::array<char, 8> buf{};
  for (int r = r0; r <= r1; ++r) {
    std::snprintf(buf.data(), buf.size(), "%2d|", r);
    out += buf.data();
    for (int c = c0; c <= c1; ++c) {
      std::snprintf(buf.data(), buf.size(), " %02X", s.at(r, c).attr);
      out += buf.data();
    }
    out += '\n';
  }
  return out;
}

std::string dump(const ScreenBuffer& s) {
  std::string out = "cursor " + std::to_string(s.cursor_row()) + "," +
                    std::to_string(s.cursor_col()) + (s.cursor_visible() ? " on" : " off") +
                    "\n   ";
  // Two ruler lines give each column's tens digit and its units digit, so column 42 reads 4 above
  // 2.
  for (int c = 0; c < kCols; ++c) out += static_cast<char>('0' + c / 10);
  out += "\n   ";
  for (int c = 0; c < kCols; ++c) out += static_cast<char>('0' + c % 10);
  out += '\n';
  std::array<char, 8> buf{};
  for (int r = 0; r < kRows; ++r) {
    std::snprintf(buf.data(), buf.size(), "%2d|", r);
    out += buf.data();
    out += text_row(s, r, 0, kCols - 1);
    out += "|\n";
  }
  return out;
}

std::size_t glyph_count(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one per character; a
    // box-drawing glyph of three bytes counts once.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

namespace {

// The characters of UTF-8 text, one string each.
std::vector<std::string> glyphs_of(const std::string& utf8) {
  std::vector<std::string> out;
  for (char c : utf8) {
    // A new character starts at each byte that is not a continuation byte; a continuation byte at
    // the very start still opens one, so out.back() always exists.
    if (out.empty() || (static_cast<unsigned char>(c) & 0xC0) != 0x80) out.emplace_back();
    out.back() += c;
  }
  return out;
}

}  // namespace

Picture overlaid(Picture picture, int row, int col, const Picture& block) {
  for (std::size_t i = 0; i < block.size(); ++i) {
    // at() throws std::out_of_range when the block reaches past the picture's rows or columns; the
    // picture never grows.
    std::string& target = picture.at(static_cast<std::size_t>(row) + i);
    std::vector<std::string> cells = glyphs_of(target);
    const std::vector<std::string> written = glyphs_of(block[i]);
    for (std::size_t j = 0; j < written.size(); ++j) {
      cells.at(static_cast<std::size_t>(col) + j) = written[j];
    }
    target.clear();
    for (const std::string& cell : cells) target += cell;
  }
  return picture;
}

::testing::AssertionResult same_picture(const Picture& actual, const Picture& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // The width is at least 8 so the "expected" heading fits; rows wider than it go unpadded.
  std::size_t width = 8;
  for (const std::string& row : expected) width = std::max(width, glyph_count(row));
  auto padded = [&](const std::string& row) {
    return row + std::string(width - std::min(width, glyph_count(row)), ' ');
  };
  std::string msg = "screen picture differs (rows marked * differ)\n   ";
  msg += padded("expected") + "   actual\n";
  const std::size_t rows = std::max(actual.size(), expected.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string e = i < expected.size() ? expected[i] : "";
    const std::string a = i < actual.size() ? actual[i] : "";
    // A row present on one side only is always marked, even if the row that is there is empty.
    msg += (i < expected.size() && i < actual.size() && e == a) ? "   " : " * ";
    msg += "[" + padded(e) + "] [" + a + "]\n";
  }
  if (actual.size() != expected.size()) {
    msg += "expected " + std::to_string(expected.size()) + " rows, got " +
           std::to_string(actual.size()) + "\n";
  }
  return ::testing::AssertionFailure() << msg;
}

}  // namespace kd::testing
