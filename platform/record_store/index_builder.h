#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/dbf_table.h"
#include "platform/record_store/file_system.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/record_store.h"
#include "platform/record_store/status.h"
#include "platform/record_store/work_area.h"

// Index files built afresh from every record of a table: each record's keys taken as a
// pass over the records goes by (a scan of the table, or a pack as it writes them), each
// index's entries sorted (the next index on a second thread while this one's file is
// written), each file replaced whole through the file-system seam, and the ones asked
// for opened.
//
// Calls the key expressions, the index file's two halves of a build (ntx_build.h) and
// NtxIndex::open; it moves no record pointer.
namespace kd {

// One index file to write afresh.
struct IndexBuild {
  std::string name;  // as the program gave it
  std::filesystem::path path;
  std::string expression;
  std::shared_ptr<const KeyExpression> expr;
  int key_size = 0;
};

// The builds of `indexes` on `table`, their files found in `folder`; a failure names the
// first expression that does not compile.
[[nodiscard]] Status plan_builds(const std::filesystem::path& folder, const DbfTable& table,
                                 const std::vector<IndexSpec>& indexes,
                                 std::vector<IndexBuild>& out);
// The builds that make the open indexes afresh.
std::vector<IndexBuild> rebuilds_of(const std::vector<OpenIndex>& indexes);

class IndexBuilder {
 public:
  // Writes and opens the files through `files`.
  IndexBuilder(std::shared_ptr<FileSystem> files, std::vector<IndexBuild> builds);

  // A failure when a build cannot be made (a key of no bytes): nothing is written then.
  [[nodiscard]] Status check() const;
  // Room for the keys of `count` records.
  void reserve(std::uint32_t count);
  // Takes the keys of one record of the pass.
  void add(std::uint32_t recno, std::string_view record);
  // Writes every index from the records taken, in the order given, and opens those for
  // which `open(i)` holds into `out`, in the same order.
  [[nodiscard]] Status write(const std::function<bool(std::size_t)>& open,
                             std::vector<OpenIndex>& out);

  // Whether `keys` can be the keys of `build` for records 1 .. count: key_size bytes each.
  [[nodiscard]] static Status check_keys(const IndexBuild& build, std::string_view keys,
                                         std::uint32_t count);
  // Writes the one build from keys the caller derived for records 1 .. count (key_size
  // bytes each, as the expression gives them; see check_keys) and opens it into `out`.
  [[nodiscard]] static Status write_from_keys(const std::shared_ptr<FileSystem>& files,
                                              const IndexBuild& build, std::string_view keys,
                                              std::uint32_t count, std::vector<OpenIndex>& out);

 private:
  std::shared_ptr<FileSystem> files_;
  std::vector<IndexBuild> builds_;
  std::vector<std::string> keys_;      // per build, key_size bytes per record in pass order
  std::vector<std::uint32_t> recnos_;  // shared by the builds
  std::string key_;
};

}  // namespace kd
