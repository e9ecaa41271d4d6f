#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Text helpers the tests share: values as the tables hold them (blank-padded to their
// width, keys in upper case) and back, and a whole file as one string.
namespace kd::testing {

// `s` without its trailing blanks.
std::string trimmed(std::string s);
// `s` with a-z raised to A-Z; every other byte as it is.
std::string upper(std::string s);
// `s` blank-padded, or cut, to `width` characters.
std::string padded(std::string_view s, std::size_t width);
// Every byte of the file at `path`; empty when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

}  // namespace kd::testing
