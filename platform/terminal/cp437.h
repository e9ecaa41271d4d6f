#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Code page 437 through our own table: every byte has a glyph (the C library's
// converters would turn some of them into control codes).
namespace kd {

char32_t cp437_to_unicode(std::uint8_t byte);
// The byte whose glyph is `ch`, if the code page has it.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);
std::string cp437_to_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);

}  // namespace kd
