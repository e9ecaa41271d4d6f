#include "platform/record_store/atomic_file.h"

#include <utility>

namespace kd {

AtomicFile::AtomicFile(FileSystem& files, std::filesystem::path target, std::string display,
                       std::string operation)
    : files_(files),
      target_(std::move(target)),
      display_(std::move(display)),
      operation_(std::move(operation)) {}

AtomicFile::~AtomicFile() { discard(); }

// Drops the temporary of a replacement that will not be committed.
void AtomicFile::discard() {
  writer_.reset();
  fd_.reset();
  if (pending_) {
    const int err = files_.remove(temp_);
    (void)err;  // nothing to report from here: the target is untouched either way
    pending_ = false;
  }
}

Status AtomicFile::failed(int err) const {
  return sys_failure(FailKind::kWrite, operation_, display_, err);
}

Status AtomicFile::begin(bool past_cache) {
  discard();
  if (const int err = files_.create_beside(target_, temp_, fd_); err != 0) {
    return sys_failure(FailKind::kCreate, operation_, display_, err);
  }
  pending_ = true;
  writer_ = std::make_unique<BlockWriter>(files_, fd_.get(), past_cache);
  return Status::Ok();
}

Status AtomicFile::append(std::string_view bytes) {
  const int err = writer_->append(bytes.data(), bytes.size());
  return err == 0 ? Status::Ok() : failed(err);
}

Status AtomicFile::write_at_offset(std::uint64_t offset, std::string_view bytes) {
  const int err = writer_->overwrite(offset, bytes.data(), bytes.size());
  return err == 0 ? Status::Ok() : failed(err);
}

Status AtomicFile::commit() {
  if (const int err = writer_->finish(); err != 0) return failed(err);
  writer_.reset();
  if (const int err = files_.sync(fd_.get()); err != 0) return failed(err);
  // Renamed while still open, so the temporary's lock holds until it has its name.
  if (const int err = files_.rename(temp_, target_); err != 0) return failed(err);
  pending_ = false;
  if (const int err = fd_.close(); err != 0) return failed(err);
  if (const int err = files_.sync_folder(target_.parent_path()); err != 0) return failed(err);
  return Status::Ok();
}

}  // namespace kd
