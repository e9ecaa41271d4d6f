#pragma once

#include <string>
#include <string_view>

// Text printed on a terminal outside the cell screen (standard error after the program
// ends, a command's messages): whatever bytes it holds, none may reach the terminal as a
// control or escape sequence.
namespace kd {

// `bytes` with every well-formed, printable UTF-8 character as it is, and each byte of a
// control character (C0, DEL, C1) or of a sequence that is not well-formed UTF-8 as \xNN
// (upper-case hex digits).
std::string printable_utf8(std::string_view bytes);

}  // namespace kd
