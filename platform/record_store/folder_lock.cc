/*
 * Takes the folder's lock by opening the folder itself and flocking it without blocking. The
 * descriptor is kept only on success, so a failed acquire leaves the object unlocked for a later
 * try.
 */
#include "platform/record_store/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace kd {

Status FolderLock::acquire(const std::filesystem::path& folder, std::string_view operation,
                           std::string_view file) {
  if (held()) return Status::Ok();
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.is_open()) return sys_failure(FailKind::kOpen, operation, file, errno);
  while (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // EWOULDBLOCK means another holder has the lock (kInUse); any other error is kOpen.
    Status s = sys_failure(errno == EWOULDBLOCK ? FailKind::kInUse : FailKind::kOpen, operation,
                           file, errno);
    return s;
  }
  dir_ = std::move(dir);
  return Status::Ok();
}

}  // namespace kd
