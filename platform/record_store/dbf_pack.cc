// Pack and zap of a DBF table file: each writes the whole new file beside the old one
// through AtomicFile and renames it over, so that a crash leaves the old table or the new
// one. Pack reads the old records in large blocks through a BlockReader while the kept
// ones are closed up, renumbered and written through the file's BlockWriter.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "platform/record_store/atomic_file.h"
#include "platform/record_store/block_reader.h"
#include "platform/record_store/dbf_table.h"
#include "platform/record_store/number_text.h"

namespace kd {
namespace {

constexpr std::string_view kPack = "pack";
constexpr std::string_view kZap = "zap";
constexpr std::string_view kDropLast = "remove last record";
// Records are read and written in blocks of about this many bytes.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

}  // namespace

// Whether a pack would keep every record as it is: none marked deleted and, with
// `renumber_field`, each already holding its own record number.
Status DbfTable::pack_changes_nothing(std::optional<std::size_t> renumber_field, bool& nothing) {
  nothing = false;
  const std::size_t len = layout_.record_length;
  const auto per_block = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / len));
  const FieldInfo* renumber = renumber_field ? &layout_.fields[*renumber_field] : nullptr;
  const std::size_t renumber_at = renumber ? layout_.offsets[*renumber_field] : 0;
  std::string block;
  std::string number;
  for (std::uint32_t first = 1; first <= count_; first += per_block) {
    const std::uint32_t n = std::min(per_block, count_ - first + 1);
    block.resize(static_cast<std::size_t>(n) * len);
    Status s =
        read_at(fd_.get(), block.data(), block.size(), record_offset(first), kPack, display_);
    if (!s.ok()) return s;
    for (std::uint32_t i = 0; i < n; ++i) {
      const char* rec = block.data() + static_cast<std::size_t>(i) * len;
      if (rec[0] == '*') return Status::Ok();
      if (renumber) {
        format_whole_number(first + i, renumber->width, renumber->decimals, number);
        if (std::memcmp(rec + renumber_at, number.data(), number.size()) != 0) return Status::Ok();
      }
    }
  }
  nothing = true;
  return Status::Ok();
}

// True when the file holds exactly what a pack would write: the header's count is the
// table's, and the records are followed by the end mark and nothing else.
Status DbfTable::whole_on_disk(bool& whole) {
  whole = false;
  std::uint64_t size = 0;
  Status s = file_size(fd_.get(), size, kPack, display_);
  if (!s.ok()) return s;
  if (size != record_offset(count_ + 1) + 1) return Status::Ok();
  std::string count_bytes(8, '\0');
  s = read_at(fd_.get(), count_bytes.data() + 4, 4, 4, kPack, display_);
  if (!s.ok()) return s;
  char end = 0;
  s = read_at(fd_.get(), &end, 1, size - 1, kPack, display_);
  if (!s.ok()) return s;
  whole = dbf_header_count(count_bytes) == count_ && dbf_header_count(header_) == count_ &&
          end == kDbfEndMark;
  return Status::Ok();
}

Status DbfTable::pack(std::optional<std::size_t> renumber_field, const RecordVisitor& kept) {
  Status s = write_tail();
  if (!s.ok()) return s;
  bool nothing = false;
  s = pack_changes_nothing(renumber_field, nothing);
  if (!s.ok()) return s;
  if (nothing) {
    // Nothing to drop and nothing to renumber: a table already whole on disk is left as it
    // is rather than copied byte for byte.
    bool whole = false;
    s = whole_on_disk(whole);
    if (!s.ok()) return s;
    if (whole) return kept ? scan(kept) : Status::Ok();
  }
  AtomicFile file(*files_, path_, display_, std::string(kPack));
  // A packed table is not read back at once: its records go past the file cache.
  s = begin_replacement(file, true);
  if (!s.ok()) return s;

  const std::size_t len = layout_.record_length;
  const FieldInfo* renumber = renumber_field ? &layout_.fields[*renumber_field] : nullptr;
  const std::size_t renumber_at = renumber ? layout_.offsets[*renumber_field] : 0;
  std::string number;
  std::uint32_t done = 0;
  s = each_block(count_, kPack, [&](std::span<char> block) {
    // The kept records close up in the block, each renumbered, and go out together.
    char* out = block.data();
    for (char* rec = block.data(); rec < block.data() + block.size(); rec += len) {
      if (rec[0] == '*') continue;
      ++done;
      if (rec != out) std::memmove(out, rec, len);
      if (renumber) {
        format_whole_number(done, renumber->width, renumber->decimals, number);
        std::memcpy(out + renumber_at, number.data(), number.size());
      }
      if (kept) kept(done, std::string_view(out, len));
      out += len;
    }
    return file.append(
        std::string_view(block.data(), static_cast<std::size_t>(out - block.data())));
  });
  if (!s.ok()) return s;
  return replace_with(file, done, kPack);
}

Status DbfTable::drop_last() {
  if (count_ == 0) return Status::Ok();
  const std::size_t len = layout_.record_length;
  if (count_ > disk_count_) {
    // Still held back: it never reached the file.
    tail_.resize(tail_.size() - len);
    --count_;
    put_count(count_);
    return Status::Ok();
  }
  AtomicFile file(*files_, path_, display_, std::string(kDropLast));
  Status s = begin_replacement(file, true);
  if (!s.ok()) return s;
  s = each_block(count_ - 1, kDropLast, [&](std::span<char> block) {
    return file.append(std::string_view(block.data(), block.size()));
  });
  if (!s.ok()) return s;
  return replace_with(file, count_ - 1, kDropLast);
}

Status DbfTable::each_block(std::uint32_t n, std::string_view operation,
                            const std::function<Status(std::span<char>)>& use) {
  const std::size_t len = layout_.record_length;
  const std::size_t per_block = std::max<std::size_t>(1, kBlockBytes / len);
  BlockReader records(fd_.get(), record_offset(1), std::uint64_t{n} * len, per_block * len,
                      std::string(operation), display_);
  for (;;) {
    std::span<char> block;
    Status s = records.next(block);
    if (!s.ok()) return s;
    if (block.empty()) return Status::Ok();
    s = use(block);
    if (!s.ok()) return s;
  }
}

Status DbfTable::zap() {
  AtomicFile file(*files_, path_, display_, std::string(kZap));
  Status s = begin_replacement(file, false);
  if (!s.ok()) return s;
  return replace_with(file, 0, kZap);
}

Status DbfTable::begin_replacement(AtomicFile& file, bool past_cache) {
  Status s = file.begin(past_cache);
  if (!s.ok()) return s;
  std::string header = header_;
  stamp_dbf_date(header);
  set_dbf_header_count(header, 0);
  return file.append(header);
}

Status DbfTable::replace_with(AtomicFile& file, std::uint32_t kept, std::string_view operation) {
  Status s = file.append(std::string_view(&kDbfEndMark, 1));
  if (!s.ok()) return s;
  std::string count(8, '\0');
  set_dbf_header_count(count, kept);
  s = file.write_at_offset(4, std::string_view(count).substr(4));
  if (!s.ok()) return s;
  s = file.commit();
  if (!s.ok()) return s;
  changed_ = false;
  return reopen(operation);
}

}  // namespace kd
