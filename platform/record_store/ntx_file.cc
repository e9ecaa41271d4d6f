/*
 * Keeps an open file readable through a read-only shared mapping while writes go through the
 * FileSystem at a given position. open() maps the current size, write() raises the size and remaps
 * once the new end passes the mapped length, and close() unmaps and resets everything so the
 * object can be opened again.
 */
#include "platform/record_store/ntx_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kd::ntx {
namespace {

// Room the mapping keeps past the end of the file, so that appended pages rarely remap.
constexpr std::uint64_t kMapSlack = 256 * 1024;

}  // namespace

MappedFile::~MappedFile() { close(); }

void MappedFile::close() {
  if (map_ != nullptr) ::munmap(map_, map_length_);
  fd_.reset();
  map_ = nullptr;
  map_length_ = 0;
  size_ = 0;
}

int MappedFile::open(FileSystem& files, const std::filesystem::path& path) {
  close();
  files_ = &files;
  if (const int err = files.open(path, fd_, write_errno_); err != 0) return err;
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) {
    const int err = errno;
    close();
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    close();
    return EINVAL;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  // An empty file stays unmapped, so data() is null until a write maps it.
  return size_ == 0 ? 0 : map(size_);
}

int MappedFile::map(std::uint64_t min_length) {
  const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // For example, with 4096-byte pages a 4096-byte file maps 4096 + 2048 + 262144 = 268288 bytes,
  // rounded up to 270336.
  std::uint64_t length = min_length + min_length / 2 + kMapSlack;
  length = (length + page - 1) / page * page;
  void* fresh =
      ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd_.get(), 0);
  if (fresh == MAP_FAILED) return errno;
  // The old mapping is dropped only after the new one succeeded, so a failed remap leaves it in
  // place.
  if (map_ != nullptr) ::munmap(map_, map_length_);
  map_ = fresh;
  map_length_ = static_cast<std::size_t>(length);
  return 0;
}

int MappedFile::write(std::uint64_t offset, const void* bytes, std::size_t n) {
  // Set by open() when the file could only be opened for reading.
  if (write_errno_ != 0) return write_errno_;
  if (!fd_.is_open()) return EBADF;
  if (const int err = files_->write(fd_.get(), bytes, n, offset); err != 0) return err;
  if (offset + n > size_) {
    size_ = offset + n;
    if (size_ > map_length_) return map(size_);
  }
  return 0;
}

int MappedFile::sync() {
  if (!fd_.is_open()) return EBADF;
  return files_->sync(fd_.get());
}

}  // namespace kd::ntx
