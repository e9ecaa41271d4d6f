// A record appended and made durable at once, for an entry that a person is about to type
// into: it is on disk, counted, before the form opens, and an append that fails leaves
// the file byte for byte as it was.
#include <algorithm>
#include <string>

#include "platform/record_store/dbf_table.h"

namespace kd {

Status DbfTable::append_through(const char* rec) {
  Status s = write_tail();
  if (!s.ok()) return s;
  const std::size_t len = layout_.record_length;
  const std::uint32_t number = count_ + 1;
  const std::uint64_t at = record_offset(number);
  std::uint64_t old_size = 0;
  s = file_size(fd_.get(), old_size, "append", display_);
  if (!s.ok()) return s;

  // What the append writes over: the end mark, or whatever a writer left past the records.
  std::string before;
  if (old_size > at) {
    before.resize(static_cast<std::size_t>(std::min<std::uint64_t>(old_size - at, len + 1)));
    s = read_at(fd_.get(), before.data(), before.size(), at, "append", display_);
    if (!s.ok()) return s;
  }
  const std::string old_count = header_.substr(4, 4);

  std::string bytes(rec, len);
  bytes.push_back(kDbfEndMark);
  s = write_at(bytes.data(), bytes.size(), at, "append");
  if (s.ok()) s = write_count(number);
  if (s.ok()) {
    if (const int err = files_->sync(fd_.get()); err != 0) {
      s = sys_failure(FailKind::kWrite, "append", display_, err);
    }
  }
  if (!s.ok()) {
    // Back as it was; a failure here too (a lost device) leaves a record the header does
    // not count, which the count reconciling on open passes over.
    int err = files_->write(fd_.get(), old_count.data(), old_count.size(), 4);
    if (err == 0 && !before.empty())
      err = files_->write(fd_.get(), before.data(), before.size(), at);
    if (err == 0) err = files_->truncate(fd_.get(), old_size);
    if (err == 0) err = files_->sync(fd_.get());
    (void)err;
    return s;
  }
  set_dbf_header_count(header_, number);
  count_ = number;
  disk_count_ = number;
  changed_ = true;
  return Status::Ok();
}

}  // namespace kd
