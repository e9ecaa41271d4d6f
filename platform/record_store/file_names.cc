/*
 * Finds the file a short name means: the exact path when it exists, else the first folder entry
 * equal to it ignoring ASCII case, else the exact path for a new file.
 */
#include "platform/record_store/file_names.h"

#include <system_error>

namespace kd {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      // Only A to Z are folded; every other byte, including UTF-8 bytes, must match exactly.
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path resolve_file(const std::filesystem::path& folder, std::string_view name) {
  const std::filesystem::path given = folder / std::filesystem::path(std::string(name));
  std::error_code ec;
  if (std::filesystem::exists(given, ec)) return given;
  const std::filesystem::path parent = given.parent_path();
  const std::string wanted = given.filename().string();
  // A folder that cannot be listed sets ec, which ends the loop, so the name is returned as given.
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (same_ignoring_case(candidate, wanted)) return parent / candidate;
  }
  return given;
}

}  // namespace kd
