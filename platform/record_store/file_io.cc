#include "platform/record_store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kd {

Status failure(FailKind kind, std::string_view operation, std::string_view file,
               std::string_view detail) {
  Status s;
  s.kind = kind;
  s.operation = std::string(operation);
  s.file = std::string(file);
  s.detail = std::string(detail);
  return s;
}

Status sys_failure(FailKind fallback, std::string_view operation, std::string_view file, int err) {
  FailKind kind = fallback;
  if (err == ENOSPC || err == EDQUOT) kind = FailKind::kDiskFull;
  Status s = failure(kind, operation, file);
  s.sys_errno = err;
  return s;
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() { reset(); }

void FileHandle::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status read_at(int fd, void* data, std::size_t size, std::uint64_t offset,
               std::string_view operation, std::string_view file, std::size_t* got) {
  auto* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return sys_failure(FailKind::kRead, operation, file, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (got != nullptr) {
    *got = done;
    return Status::Ok();
  }
  if (done < size) return failure(FailKind::kRead, operation, file, "file ends early");
  return Status::Ok();
}

int pwrite_all(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) {
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

Status write_at(int fd, const void* data, std::size_t size, std::uint64_t offset,
                std::string_view operation, std::string_view file) {
  const int err = pwrite_all(fd, data, size, offset);
  return err == 0 ? Status::Ok() : sys_failure(FailKind::kWrite, operation, file, err);
}

Status sync_fd(int fd, std::string_view operation, std::string_view file) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return sys_failure(FailKind::kWrite, operation, file, errno);
  }
  return Status::Ok();
}

Status file_size(int fd, std::uint64_t& size, std::string_view operation, std::string_view file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return sys_failure(FailKind::kRead, operation, file, errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return Status::Ok();
}

Status sync_folder(const std::filesystem::path& folder, std::string_view operation,
                   std::string_view file) {
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.is_open()) return sys_failure(FailKind::kWrite, operation, file, errno);
  while (::fsync(dir.get()) != 0) {
    if (errno == EINVAL) break;  // a file system that cannot sync folders has nothing to sync
    if (errno != EINTR) return sys_failure(FailKind::kWrite, operation, file, errno);
  }
  return Status::Ok();
}

}  // namespace kd
