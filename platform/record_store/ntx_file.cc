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

#include "platform/record_store/file_io.h"

namespace kd::ntx {
namespace {

// Room the mapping keeps past the end of the file, so that appended pages rarely remap.
constexpr std::uint64_t kMapSlack = 256 * 1024;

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
  if (const int err = pwrite_all(fd_, bytes, n, offset); err != 0) return err;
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
  writer_.reset();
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
  // A new index is read back a page at a time through the mapping: its pages go past
  // the file cache.
  writer_ = std::make_unique<BlockWriter>(fd_, true, std::function<void()>());
  return 0;
}

int NewFile::append(const void* bytes, std::size_t n) { return writer_->append(bytes, n); }

int NewFile::overwrite(std::uint64_t offset, const void* bytes, std::size_t n) {
  return writer_->overwrite(offset, bytes, n);
}

int NewFile::commit() {
  if (const int err = writer_->finish(); err != 0) return err;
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
