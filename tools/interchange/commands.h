#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/interchange/formats.h"

// kdtool's import, export and find: each runs one command on an address-book folder,
// writes its output to `out` and its messages to `err`, and gives the exit status
// (0 done, 1 a failure; find: 1 when nothing matches). A failure of the record store
// throws StoreError.
namespace kd::interchange {

struct ImportRequest {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> files;
  Format format = Format::kAuto;
  bool dry_run = false;
  bool skip_duplicates = false;
};
int import_files(const ImportRequest& request, std::ostream& out, std::ostream& err);

struct ExportRequest {
  std::filesystem::path folder;
  Format format = Format::kVcard;
  VcardVersion version = VcardVersion::k40;
  std::optional<std::filesystem::path> output;  // standard output when empty
};
int export_book(const ExportRequest& request, std::ostream& out, std::ostream& err);

struct FindRequest {
  std::filesystem::path folder;
  std::vector<std::string> words;
  Format format = Format::kAuto;  // kAuto: one aligned line per entry; kJson; kVcard
};
int find_entries(const FindRequest& request, std::ostream& out, std::ostream& err);

}  // namespace kd::interchange
