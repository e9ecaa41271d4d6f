#include "platform/record_store/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

namespace kd {
namespace {

constexpr std::string_view kSuffixCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";
// Clashes with another file are retried this often before the create gives up.
constexpr int kCreateAttempts = 64;

// The random part of a temporary's name.
std::string random_suffix() {
  std::array<unsigned char, kTemporarySuffixLength> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the system's random bytes the name still differs from try to try.
    const std::size_t v = i < got ? bytes[i] : static_cast<std::size_t>(::getpid()) + i * 7919u;
    out.push_back(kSuffixCharacters[v % kSuffixCharacters.size()]);
  }
  return out;
}

}  // namespace

bool is_store_temporary(std::string_view name) {
  const std::size_t marker = name.rfind(kTemporaryMarker);
  if (name.size() < 2 || name[0] != '.' || marker == std::string_view::npos || marker < 2) {
    return false;
  }
  const std::string_view suffix = name.substr(marker + kTemporaryMarker.size());
  return suffix.size() == kTemporarySuffixLength &&
         suffix.find_first_not_of(kSuffixCharacters) == std::string_view::npos;
}

int RealFileSystem::open(const std::filesystem::path& file, FileHandle& out, int& write_refused) {
  write_refused = 0;
  out = FileHandle(::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (out.is_open()) return 0;
  const int refused = errno;
  if (refused != ELOOP && refused != EACCES && refused != EROFS && refused != EPERM) {
    return refused;
  }
  write_refused = refused;
  out = FileHandle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (out.is_open()) return 0;
  return refused == ELOOP ? ELOOP : errno;
}

int RealFileSystem::create_beside(const std::filesystem::path& target, std::filesystem::path& temp,
                                  FileHandle& out) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
  // Built with append: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
  std::string base(".");
  base.append(target.filename().string()).append(kTemporaryMarker);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    temp = target.parent_path() / (base + random_suffix());
    out =
        FileHandle(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.is_open()) {
      // A fresh file no one else has opened: the lock is free. It marks the temporary as
      // a live writer's until the descriptor closes.
      while (::flock(out.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
      }
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int RealFileSystem::write(int fd, const void* bytes, std::size_t n, std::uint64_t offset) {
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

int RealFileSystem::sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int RealFileSystem::truncate(int fd, std::uint64_t size) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int RealFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RealFileSystem::sync_folder(const std::filesystem::path& folder) {
  FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.is_open()) return errno;
  while (::fsync(dir.get()) != 0) {
    if (errno == EINVAL) break;  // a file system that cannot sync folders has nothing to sync
    if (errno != EINTR) return errno;
  }
  return 0;
}

int RealFileSystem::remove(const std::filesystem::path& file) {
  return ::unlink(file.c_str()) == 0 ? 0 : errno;
}

}  // namespace kd
