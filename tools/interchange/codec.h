#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small encodings the interchange formats share: base64, quoted-printable, line splitting.
namespace kd::interchange {

std::string base64_encode(std::string_view bytes);
// nullopt when `text` (blanks and line breaks ignored) is not base64.
std::optional<std::string> base64_decode(std::string_view text);

// "=41=0D=0A" and soft line breaks ("=" at a line end).
std::string quoted_printable_decode(std::string_view text);

// The lines of a text, without their line ends (LF, CRLF or CR); a final line end does
// not start another line.
std::vector<std::string_view> split_lines(std::string_view text);

bool equals_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// Without blanks, tabs and line ends at either end.
std::string trim_blanks(std::string_view s);

}  // namespace kd::interchange
