#include "platform/record_store/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace kd {
namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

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
  if (fd_.is_open() && !committed_) {
    fd_.reset();
    ::unlink(temp_.c_str());
  }
}

void AtomicFile::step() const {
  if (hook_ != nullptr && *hook_) (*hook_)();
}

Status AtomicFile::begin() {
  fd_.reset();
  buffer_.clear();
  written_ = 0;
  committed_ = false;
  fd_ = FileHandle(::open(temp_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd_.is_open()) return sys_failure(FailKind::kCreate, operation_, display_, errno);
  buffer_.reserve(kBufferSize);
  return Status::Ok();
}

Status AtomicFile::flush_buffer() {
  if (buffer_.empty()) return Status::Ok();
  step();
  Status s = write_at(fd_.get(), buffer_.data(), buffer_.size(), written_, operation_, display_);
  if (!s.ok()) return s;
  start_writeback(written_, buffer_.size());
  written_ += buffer_.size();
  buffer_.clear();
  return Status::Ok();
}

void AtomicFile::start_writeback(std::uint64_t offset, std::uint64_t length) const {
  kd::start_writeback(fd_.get(), offset, length);
}

Status AtomicFile::append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) {
    Status s = flush_buffer();
    if (!s.ok()) return s;
  }
  if (bytes.size() >= kBufferSize) {
    step();
    Status s = write_at(fd_.get(), bytes.data(), bytes.size(), written_, operation_, display_);
    if (!s.ok()) return s;
    start_writeback(written_, bytes.size());
    written_ += bytes.size();
    return Status::Ok();
  }
  buffer_.append(bytes);
  return Status::Ok();
}

Status AtomicFile::write_at_offset(std::uint64_t offset, std::string_view bytes) {
  // Within the buffer: patch it; otherwise the bytes are already in the file.
  if (offset >= written_) {
    const std::size_t at = static_cast<std::size_t>(offset - written_);
    if (at + bytes.size() <= buffer_.size()) {
      buffer_.replace(at, bytes.size(), bytes);
      return Status::Ok();
    }
    Status s = flush_buffer();
    if (!s.ok()) return s;
  }
  step();
  return write_at(fd_.get(), bytes.data(), bytes.size(), offset, operation_, display_);
}

Status AtomicFile::commit() {
  Status s = flush_buffer();
  if (!s.ok()) return s;
  step();
  s = sync_fd(fd_.get(), operation_, display_);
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
