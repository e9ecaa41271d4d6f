#include "platform/record_store/ntx_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace kd::ntx {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kAlign = 4096;
// Room the mapping keeps past the end of the file, so that appended pages rarely remap.
constexpr std::uint64_t kMapSlack = 256 * 1024;

int write_all(int fd, std::uint64_t offset, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t done = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (done == 0) return EIO;
    p += done;
    n -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return 0;
}

int sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot sync a folder; the rename itself has been done.
  if (err == EINVAL) err = 0;
  return err;
}

}  // namespace

MappedFile::~MappedFile() { close(); }

void MappedFile::close() {
  if (map_ != nullptr) ::munmap(map_, map_length_);
  if (fd_ >= 0) ::close(fd_);
  map_ = nullptr;
  map_length_ = 0;
  fd_ = -1;
  size_ = 0;
}

int MappedFile::open(const std::filesystem::path& path) {
  close();
  write_errno_ = 0;
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    write_errno_ = errno;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd_ < 0) return errno;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    close();
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    close();
    return EINVAL;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  return size_ == 0 ? 0 : map(size_);
}

int MappedFile::map(std::uint64_t min_length) {
  const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  std::uint64_t length = min_length + min_length / 2 + kMapSlack;
  length = (length + page - 1) / page * page;
  void* fresh = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd_, 0);
  if (fresh == MAP_FAILED) return errno;
  if (map_ != nullptr) ::munmap(map_, map_length_);
  map_ = fresh;
  map_length_ = static_cast<std::size_t>(length);
  return 0;
}

int MappedFile::write(std::uint64_t offset, const void* bytes, std::size_t n) {
  if (write_errno_ != 0) return write_errno_;
  if (fd_ < 0) return EBADF;
  if (const int err = write_all(fd_, offset, bytes, n); err != 0) return err;
  if (offset + n > size_) {
    size_ = offset + n;
    if (size_ > map_length_) return map(size_);
  }
  return 0;
}

int MappedFile::sync() {
  if (fd_ < 0) return EBADF;
  return ::fsync(fd_) == 0 ? 0 : errno;
}

NewFile::~NewFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

int NewFile::create(const std::filesystem::path& target) {
  target_ = target;
  // Built with append: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
  std::string base(".");
  base.append(target.filename().string()).append(".").append(std::to_string(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = target.parent_path() / (base + "." + std::to_string(attempt) + ".tmp");
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST) return errno;
  }
  if (fd_ < 0) return EEXIST;
  // The pages go straight to the disk where the file system takes such writes: a new
  // index is read back a page at a time through the mapping, so copying every page into
  // the system's file cache on the way would only cost time.
  const int flags = ::fcntl(fd_, F_GETFL);
  direct_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
  buffer_.reset(new (std::align_val_t{kAlign}) std::uint8_t[kBufferSize]);
  used_ = 0;
  return 0;
}

void NewFile::stop_direct() {
  if (!direct_) return;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
  direct_ = false;
}

int NewFile::flush() {
  if (used_ == 0) return 0;
  if (direct_ && (used_ % kAlign != 0 || flushed_ % kAlign != 0)) stop_direct();
  int err = write_all(fd_, flushed_, buffer_.get(), used_);
  if (err == EINVAL && direct_) {
    stop_direct();
    err = write_all(fd_, flushed_, buffer_.get(), used_);
  }
  if (err != 0) return err;
  flushed_ += used_;
  used_ = 0;
  return 0;
}

int NewFile::append(const void* bytes, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  while (n > 0) {
    if (used_ == kBufferSize) {
      if (const int err = flush(); err != 0) return err;
    }
    const std::size_t take = std::min(n, kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
  }
  return 0;
}

int NewFile::overwrite(std::uint64_t offset, const void* bytes, std::size_t n) {
  if (const int err = flush(); err != 0) return err;
  stop_direct();
  return write_all(fd_, offset, bytes, n);
}

int NewFile::commit() {
  if (const int err = flush(); err != 0) return err;
  if (::fsync(fd_) != 0) return errno;
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    return err;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    return err;
  }
  return sync_folder(target_.parent_path());
}

}  // namespace kd::ntx
