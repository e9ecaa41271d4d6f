// Feeds arbitrary bytes to kdtool as the address table of a folder: check, find and every
// export format written to a stream must end in a report or a store failure, never a
// crash or a hang; and nothing they print may carry a control byte from the file (a byte
// under 0x20 but the tab and line ends the formats write, DEL, or a C1 control), as the
// check's lines and failures are printed (through shown_utf8).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "data/folder_check.h"
#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "tools/interchange/commands.h"
#include "tools/interchange/text.h"

namespace {

namespace fs = std::filesystem;
using kd::interchange::Format;

const fs::path& fuzz_folder() {
  static const fs::path folder = [] {
    std::string dir = (fs::temp_directory_path() / "fuzz_kdtool.XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return fs::path(dir) / "book";
  }();
  return folder;
}

bool clean(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\t' || b == '\n' || b == '\r') continue;
    if (b < 0x20 || b == 0x7F) return false;
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

void must_be_clean(const char* what, const std::string& text) {
  if (clean(text)) return;
  std::fprintf(stderr, "a raw control byte in what %s prints\n", what);
  std::abort();
}

void check_and_print(const fs::path& folder) {
  std::string printed;
  try {
    kd::RecordStore store(folder);
    const kd::FolderCheck c = kd::check_folder(store);
    for (const std::string& p : c.problems) printed += kd::interchange::shown_utf8(p) + "\n";
  } catch (const kd::StoreError& e) {
    printed += kd::interchange::shown_utf8(e.status.message()) + "\n";
  }
  must_be_clean("check", printed);
}

template <class Request, class Run>
void run_printing(const char* what, const Request& request, Run run) {
  std::ostringstream out;
  std::ostringstream err;
  try {
    (void)run(request, out, err);
  } catch (const kd::StoreError& e) {
    err << kd::interchange::shown_utf8(e.status.message());
  }
  must_be_clean(what, out.str());
  must_be_clean(what, err.str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = fuzz_folder();
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  {
    std::ofstream table(folder / kd::kAddressTable, std::ios::binary);
    table.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    kd::RecordStore store(folder);
    store.create_table(kd::kKeywordTable, kd::default_keyword_fields());
  }
  check_and_print(folder);

  for (const Format format : {Format::kAuto, Format::kJson, Format::kVcard}) {
    kd::interchange::FindRequest find;
    find.folder = folder;
    find.words = {"a"};
    find.format = format;
    run_printing("find", find, kd::interchange::find_entries);
  }
  for (const Format format :
       {Format::kVcard, Format::kCsv, Format::kLdif, Format::kAbook, Format::kJson}) {
    kd::interchange::ExportRequest request;
    request.folder = folder;
    request.format = format;
    run_printing("export", request, kd::interchange::export_book);
  }
  return 0;
}
