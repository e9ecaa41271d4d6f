#include "platform/record_store/temporaries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>

#include "platform/record_store/file_io.h"

namespace kd {
namespace {

// Calls `each` for every plain file of the store's pattern in `folder`, open and, when its
// writer is gone, locked by this process (`live` false) until `each` returns.
void visit_temporaries(
    const std::filesystem::path& folder,
    const std::function<void(const std::filesystem::path&, const struct stat&, bool live)>& each) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (!is_store_temporary(p.filename().string())) continue;
    FileHandle fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int locked = -1;
    while ((locked = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    each(p, st, locked != 0);
  }
}

}  // namespace

std::vector<StoreTemporary> find_store_temporaries(const std::filesystem::path& folder) {
  std::vector<StoreTemporary> out;
  visit_temporaries(folder, [&](const std::filesystem::path& p, const struct stat& st, bool live) {
    out.push_back({p.filename().string(), static_cast<std::uint64_t>(st.st_size), live});
  });
  std::sort(out.begin(), out.end(),
            [](const StoreTemporary& a, const StoreTemporary& b) { return a.name < b.name; });
  return out;
}

int remove_stale_temporaries(FileSystem& files, const std::filesystem::path& folder) {
  int removed = 0;
  visit_temporaries(folder, [&](const std::filesystem::path& p, const struct stat&, bool live) {
    // Removed while this process holds its lock, so no writer can have taken it meanwhile.
    if (!live && files.remove(p) == 0) ++removed;
  });
  if (removed > 0) {
    const int ignored = files.sync_folder(folder);
    (void)ignored;
  }
  return removed;
}

}  // namespace kd
