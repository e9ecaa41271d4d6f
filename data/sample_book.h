#pragma once

#include <cstdint>
#include <filesystem>

namespace kd {

// Writes a fictional address book of `entries` records into `folder`: "KD_DATA.DAT" in
// the default layout (mixed-case names with realistic repeats, about a third with a
// company, 0 to 6 keywords from a few hundred, blank fields here and there, COMMON equal
// to the record number) and an empty "KD_KEY.DAT". Existing tables there are replaced;
// no index is written. The same seed gives the same book.
void write_sample_book(const std::filesystem::path& folder, std::uint32_t entries,
                       std::uint64_t seed = 1);

}  // namespace kd
