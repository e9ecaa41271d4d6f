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
  used_ = 0;
  written_ = 0;
  committed_ = false;
  direct_ = false;
  fd_ = FileHandle(::open(temp_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd_.is_open()) return sys_failure(FailKind::kCreate, operation_, display_, errno);
  if (!buffer_) buffer_.reset(new (std::align_val_t{kAlign}) char[kBufferSize]);
  return Status::Ok();
}

void AtomicFile::write_past_cache() {
  if (!fd_.is_open() || written_ != 0) return;
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  direct_ = flags >= 0 && ::fcntl(fd_.get(), F_SETFL, flags | O_DIRECT) == 0;
}

void AtomicFile::stop_direct() {
  if (!direct_) return;
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd_.get(), F_SETFL, flags & ~O_DIRECT);
  direct_ = false;
}

// Writes the first `n` bytes of the buffer at the end of the file and keeps the rest.
Status AtomicFile::write_out(std::size_t n) {
  step();
  Status s = write_at(fd_.get(), buffer_.get(), n, written_, operation_, display_);
  if (!s.ok() && direct_ && s.sys_errno == EINVAL) {
    // The file system turned the direct write down after all: an ordinary one instead.
    stop_direct();
    s = write_at(fd_.get(), buffer_.get(), n, written_, operation_, display_);
  }
  if (!s.ok()) return s;
  if (!direct_) start_writeback(written_, n);
  written_ += n;
  used_ -= n;
  if (used_ > 0) std::memmove(buffer_.get(), buffer_.get() + n, used_);
  return Status::Ok();
}

// Writing past the cache takes whole aligned blocks only; the odd end waits for more
// bytes, and goes out through the cache when `all` is asked for.
Status AtomicFile::flush_buffer(bool all) {
  if (direct_) {
    const std::size_t aligned = used_ / kAlign * kAlign;
    if (aligned > 0) {
      Status s = write_out(aligned);
      if (!s.ok()) return s;
    }
    if (!all) return Status::Ok();
    stop_direct();
  }
  return used_ == 0 ? Status::Ok() : write_out(used_);
}

void AtomicFile::start_writeback(std::uint64_t offset, std::uint64_t length) const {
  kd::start_writeback(fd_.get(), offset, length);
}

Status AtomicFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kBufferSize) {
      Status s = flush_buffer(false);
      if (!s.ok()) return s;
    }
    if (used_ == 0 && !direct_ && bytes.size() >= kBufferSize) {
      // A large block goes to the file as it is, without a copy into the buffer.
      step();
      Status s = write_at(fd_.get(), bytes.data(), bytes.size(), written_, operation_, display_);
      if (!s.ok()) return s;
      start_writeback(written_, bytes.size());
      written_ += bytes.size();
      return Status::Ok();
    }
    const std::size_t take = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), take);
    used_ += take;
    bytes.remove_prefix(take);
  }
  return Status::Ok();
}

Status AtomicFile::write_at_offset(std::uint64_t offset, std::string_view bytes) {
  // Within the buffer: patch it; otherwise the bytes are already in the file.
  if (offset >= written_) {
    const auto at = static_cast<std::size_t>(offset - written_);
    if (at + bytes.size() <= used_) {
      std::memcpy(buffer_.get() + at, bytes.data(), bytes.size());
      return Status::Ok();
    }
  }
  Status s = flush_buffer(true);
  if (!s.ok()) return s;
  step();
  return write_at(fd_.get(), bytes.data(), bytes.size(), offset, operation_, display_);
}

Status AtomicFile::commit() {
  Status s = flush_buffer(true);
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
