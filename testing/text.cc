/*
 * Standalone string helpers for tests; each works on its own copy or view and returns a new
 * string.
 */
#include "testing/text.h"

#include <fstream>
#include <iterator>

namespace kd::testing {

std::string trimmed(std::string s) {
  // All blanks or empty: npos + 1 wraps to 0, so everything is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string padded(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kd::testing
