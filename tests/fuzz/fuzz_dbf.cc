// Feeds arbitrary bytes to the DBF reader as a table file: opening (with its checks of
// the header, the records' alignment and the records past the header's count), reading
// every record one by one and in blocks, compiling and evaluating a key expression over
// its fields, formatting export lines and removing the last record must end in a Status,
// never a crash, a hang or a read outside the file's bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/record_store/dbf_table.h"
#include "platform/record_store/file_io.h"
#include "platform/record_store/file_system.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/text_export.h"

namespace {

void exercise(const std::filesystem::path& path) {
  std::unique_ptr<kd::DbfTable> table;
  if (!kd::DbfTable::open(std::make_shared<kd::RealFileSystem>(), path, "FUZZ.DBF", table).ok()) {
    return;
  }
  std::vector<std::size_t> offsets(table->fields().size());
  std::string text;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    offsets[i] = table->field_offset(i);
    if (!text.empty()) text += '+';
    text += "UPPER(" + table->fields()[i].name + ")";
  }
  std::shared_ptr<const kd::KeyExpression> expr;
  (void)kd::KeyExpression::compile(text, table->fields(), offsets, expr);
  std::vector<kd::ExportField> fields;
  (void)kd::export_fields(table->fields(), offsets, {}, fields);
  std::string record(table->record_length(), ' ');
  std::string key;
  std::string line;
  // Bounded: a fuzzed count cannot make the loop long, the file length limits it.
  for (std::uint32_t r = 1; r <= table->count(); ++r) {
    if (!table->read(r, record.data()).ok()) return;
    if (expr) expr->evaluate(record, key);
    line.clear();
    kd::append_export_line(record, fields, kd::TextFormat::kDelimited, line);
    kd::append_export_line(record, fields, kd::TextFormat::kFixed, line);
  }
  std::string block(static_cast<std::size_t>(table->count()) * table->record_length(), ' ');
  (void)table->read_block(1, table->count(), block.data());
  // The discard's removal of the last record copies the others as they are.
  (void)table->drop_last();
}

// A folder of this run's own: the store opens tables by name and refuses a name that is a
// link (as /proc/self/fd/N is).
const std::filesystem::path& fuzz_folder() {
  static const std::filesystem::path folder = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "fuzz_dbf.XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return std::filesystem::path(dir);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = fuzz_folder() / "FUZZ.DBF";
  {
    kd::FileHandle fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.is_open()) return 0;
    if (kd::RealFileSystem().write(fd.get(), data, size, 0) != 0) return 0;
  }
  exercise(path);
  return 0;
}
