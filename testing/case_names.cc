/*
 * Builds a test name by keeping only ASCII letters and digits, and upper-casing any lower-case
 * letter that begins the text or follows a dropped character.
 */
#include "testing/case_names.h"

namespace kd::testing {

std::string case_name(std::string_view description) {
  std::string name;
  bool word_start = true;
  for (char c : description) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    if (!lower && !upper && !digit) {
      word_start = true;
      continue;
    }
    name += word_start && lower ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return name;
}

}  // namespace kd::testing
