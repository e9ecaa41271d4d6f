/*
 * Builds a table's index files in one pass. plan_builds compiles each requested expression against
 * the table. An IndexBuilder then takes reserve, one add for each record, and write, which sorts
 * and writes each index and opens the ones asked for. add packs every record's key into one flat
 * buffer per index, beside one shared list of record numbers. check rejects a key size of zero or
 * less first. write_from_keys takes keys made elsewhere, one for each record from 1 to count.
 */
#include "platform/record_store/index_builder.h"

#include <future>
#include <numeric>
#include <span>
#include <utility>

#include "platform/record_store/file_names.h"
#include "platform/record_store/ntx_build.h"
#include "platform/record_store/ntx_index.h"

namespace kd {
namespace {

// Writes one index file from its keys and their record numbers, sorted into `order`, and
// opens it into `out` when asked.
Status write_one(const std::shared_ptr<FileSystem>& files, const IndexBuild& b,
                 std::string_view keys, std::span<const std::uint32_t> recnos,
                 const ntx::BuildOrder& order, bool open, std::vector<OpenIndex>& out) {
  Status s = ntx::write_index(*files, b.path, b.expression, b.key_size, b.expr->decimals(), keys,
                              recnos, order);
  // Failures are tagged with the index's file name, so the caller can tell which index failed.
  if (!s.ok()) return with_file(s, b.name);
  if (!open) return Status::Ok();
  OpenIndex ix;
  ix.name = b.name;
  ix.path = b.path;
  ix.expr = b.expr;
  // The file just written is opened, so `out` holds an index that matches what is now on disk.
  s = NtxIndex::open(files, b.path, b.name, ix.ntx);
  if (!s.ok()) return with_file(s, b.name);
  out.push_back(std::move(ix));
  return Status::Ok();
}

}  // namespace

Status plan_builds(const std::filesystem::path& folder, const DbfTable& table,
                   const std::vector<IndexSpec>& indexes, std::vector<IndexBuild>& out) {
  for (const IndexSpec& wanted : indexes) {
    IndexBuild b;
    b.name = wanted.file;
    // resolve_file returns an existing index under its own letter case, so that file is the one
    // written.
    b.path = resolve_file(folder, wanted.file);
    b.expression = wanted.expression;
    Status s = compile_for(table, wanted.expression, b.expr);
    // The first expression that fails ends the plan; builds already added to `out` stay there.
    if (!s.ok()) return with_file(s, wanted.file);
    b.key_size = b.expr->key_size();
    out.push_back(std::move(b));
  }
  return Status::Ok();
}

std::vector<IndexBuild> rebuilds_of(const std::vector<OpenIndex>& indexes) {
  std::vector<IndexBuild> out;
  for (const OpenIndex& ix : indexes) {
    // A rebuild takes its expression and key size from the open index file and reuses the compiled
    // expression already held.
    out.push_back(IndexBuild{ix.name, ix.path, ix.ntx->expression(), ix.expr, ix.ntx->key_size()});
  }
  return out;
}

IndexBuilder::IndexBuilder(std::shared_ptr<FileSystem> files, std::vector<IndexBuild> builds)
    : files_(std::move(files)), builds_(std::move(builds)), keys_(builds_.size()) {}

Status IndexBuilder::check() const {
  for (const IndexBuild& b : builds_) {
    if (b.key_size <= 0) return failure(FailKind::kExpression, "", b.name, "empty key");
  }
  return Status::Ok();
}

void IndexBuilder::reserve(std::uint32_t count) {
  for (std::size_t i = 0; i < builds_.size(); ++i) {
    // Each buffer is reserved at count times the key size: 10,000 records with 12-byte keys
    // reserve 120,000 bytes.
    keys_[i].reserve(std::size_t{count} * static_cast<std::size_t>(builds_[i].key_size));
  }
  recnos_.reserve(count);
}

void IndexBuilder::add(std::uint32_t recno, std::string_view record) {
  for (std::size_t i = 0; i < builds_.size(); ++i) {
    builds_[i].expr->evaluate(record, key_);
    // A short key is padded with zero bytes and a long one is cut. Every key then fills exactly
    // key_size bytes, and the k-th key added sits at offset k times key_size, paired with
    // recnos_[k].
    key_.resize(static_cast<std::size_t>(builds_[i].key_size), '\0');
    keys_[i] += key_;
  }
  recnos_.push_back(recno);
}

Status IndexBuilder::write(const std::function<bool(std::size_t)>& open,
                           std::vector<OpenIndex>& out) {
  if (builds_.empty()) return Status::Ok();
  // Each index is sorted on a second thread while the one before it is written here; the
  // first, with nothing to overlap, is sorted on both.
  ntx::BuildOrder order = ntx::sort_for_build(keys_[0], builds_[0].key_size, recnos_, true);
  std::future<ntx::BuildOrder> next;
  for (std::size_t i = 0; i < builds_.size(); ++i) {
    // Waits for the sort started during the previous pass. An early return still waits for the
    // pending sort, because the destructor of a future from std::async blocks until its task ends.
    if (i > 0) order = next.get();
    if (i + 1 < builds_.size()) {
      next = std::async(std::launch::async, [this, j = i + 1] {
        // The sort only reads keys_[j] and recnos_, while this thread only reads keys_[i] and
        // recnos_.
        return ntx::sort_for_build(keys_[j], builds_[j].key_size, recnos_, false);
      });
    }
    Status s = write_one(files_, builds_[i], keys_[i], recnos_, order, open(i), out);
    if (!s.ok()) return s;
    order = ntx::BuildOrder();
    // Swapping with an empty string frees the buffer's memory, which clear would keep, so peak
    // memory falls as each index is written.
    std::string().swap(keys_[i]);
  }
  return Status::Ok();
}

Status IndexBuilder::check_keys(const IndexBuild& build, std::string_view keys,
                                std::uint32_t count) {
  if (build.key_size <= 0) return failure(FailKind::kExpression, "", build.name, "empty key");
  // The key buffer must hold exactly one key for each record: 500 records with 10-byte keys need
  // 5,000 bytes.
  if (keys.size() != static_cast<std::size_t>(count) * static_cast<std::size_t>(build.key_size)) {
    return failure(FailKind::kExpression, "", build.name, "keys do not fit the table");
  }
  return Status::Ok();
}

Status IndexBuilder::write_from_keys(const std::shared_ptr<FileSystem>& files,
                                     const IndexBuild& build, std::string_view keys,
                                     std::uint32_t count, std::vector<OpenIndex>& out) {
  std::vector<std::uint32_t> recnos(count);
  // The keys are numbered 1 to count in their order, so key k is taken as record k + 1's key.
  std::iota(recnos.begin(), recnos.end(), std::uint32_t{1});
  const ntx::BuildOrder order = ntx::sort_for_build(keys, build.key_size, recnos, true);
  return write_one(files, build, keys, recnos, order, true, out);
}

}  // namespace kd
