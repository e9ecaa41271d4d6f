/*
 * Implements the owned descriptor's move and close rules and the store's raw reads: a positioned
 * read loop that retries interruptions and stops at end of file, a writeback hint and a size
 * query. Reads use pread, so they never move the descriptor's file offset.
 */
#include "platform/record_store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kd {

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Self-move is skipped, because reset would otherwise close the very descriptor being taken
  // over.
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

int FileHandle::close() {
  if (fd_ < 0) return 0;
  // errno is read before fd_ is cleared. The descriptor is given up even when close fails.
  const int err = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return err;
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
    // A zero read means end of file. For 100 bytes asked at offset 950 of a 1000-byte file, done
    // ends at 50: with `got` that is Ok and *got is 50, and without it the read fails as "file
    // ends early".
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

void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) {
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

Status file_size(int fd, std::uint64_t& size, std::string_view operation, std::string_view file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return sys_failure(FailKind::kRead, operation, file, errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return Status::Ok();
}

}  // namespace kd
