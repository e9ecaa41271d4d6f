#pragma once

#include <filesystem>
#include <string_view>

// File names as the program gives them (short names, any case) found in the store's folder.
namespace kd {

// The file that `name` means in `folder`: an existing file whose name equals it without
// regard to (ASCII) case, or else `folder / name` exactly as given, for a new file. A name
// with a folder part is looked up in that folder, relative to `folder`.
std::filesystem::path resolve_file(const std::filesystem::path& folder, std::string_view name);

}  // namespace kd
