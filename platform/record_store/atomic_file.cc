#include "platform/record_store/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace kd {

AtomicFile::AtomicFile(std::filesystem::path target, std::string display, std::string operation,
                       const WriteHook* hook)
    : target_(std::move(target)),
      display_(std::move(display)),
      operation_(std::move(operation)),
      hook_(hook) {
  temp_ = target_;
  temp_ += ".kdnew";
}

AtomicFile::~AtomicFile() {
  writer_.reset();
  if (fd_.is_open() && !committed_) {
    fd_.reset();
    ::unlink(temp_.c_str());
  }
}

void AtomicFile::step() const {
  if (hook_ != nullptr && *hook_) (*hook_)();
}

Status AtomicFile::failed(int err) const {
  return sys_failure(FailKind::kWrite, operation_, display_, err);
}

Status AtomicFile::begin(bool past_cache) {
  writer_.reset();
  fd_.reset();
  committed_ = false;
  fd_ = FileHandle(::open(temp_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd_.is_open()) return sys_failure(FailKind::kCreate, operation_, display_, errno);
  writer_ = std::make_unique<BlockWriter>(fd_.get(), past_cache, [this] { step(); });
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
  step();
  Status s = sync_fd(fd_.get(), operation_, display_);
  if (!s.ok()) return s;
  fd_.reset();
  step();
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    return sys_failure(FailKind::kWrite, operation_, display_, err);
  }
  committed_ = true;
  step();
  return sync_folder(target_.parent_path(), operation_, display_);
}

}  // namespace kd
