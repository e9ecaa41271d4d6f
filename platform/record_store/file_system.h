#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/record_store/file_io.h"

// The seam between the store and the file system: every call by which the store opens,
// makes, changes or removes a file goes through one FileSystem, so that a test can put a
// twin in its place that fails any of them, or cuts the power at any of them. Reads go
// straight to the descriptors this hands out; they change nothing.
//
// Calls return 0 or the operating system's error number; status.h maps numbers to kinds.
//
// The store's temporary files. A file replaced whole (a table's pack or zap, an index
// build, a text export) is first written beside its target, in the same folder, under
//
//     "." <target's file name> ".kdtmp-" <8 random characters of 0-9 and a-z>
//
// for example ".KD_DATA.DAT.kdtmp-4f0q2n8z", and renamed over the target once whole and
// synced. Nothing else is named so: a file of that form is a replacement that never
// reached its rename (a crash, a power cut), and can be removed by whoever holds the
// folder. Its writer holds an exclusive lock (flock) on it while the descriptor is open, so
// a temporary whose lock can be taken is one whose writer is gone (temporaries.h).
namespace kd {

inline constexpr std::string_view kTemporaryMarker = ".kdtmp-";
inline constexpr std::size_t kTemporarySuffixLength = 8;

// Whether `file_name` (a name without its folder) has the form of the store's temporaries.
bool is_store_temporary(std::string_view file_name);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading and writing, or for reading only when writing is
  // refused (no permission, a read-only file system): `write_refused` is then the error
  // number of the refusal, else 0. A name that is a symbolic link is never opened for
  // writing: it is read through the link, with `write_refused` ELOOP, and one that leads
  // nowhere fails with ELOOP. So a link planted in the folder can be read but never lets
  // a write reach the file it points at.
  virtual int open(const std::filesystem::path& file, FileHandle& out, int& write_refused) = 0;
  // Creates a new, empty file beside `target` under a temporary name of the form above,
  // open for reading and writing, and puts its path in `temp`. The file is created
  // exclusively and no link is followed, so it is always a file the store made; a name
  // already taken is tried again with another. The descriptor holds the file's lock. A
  // `target` that is a symbolic link is refused with ELOOP: the store writes no file in a
  // link's place.
  virtual int create_beside(const std::filesystem::path& target, std::filesystem::path& temp,
                            FileHandle& out) = 0;
  // Writes all `n` bytes at `offset`, going on after short writes and interruptions. May be
  // called on any thread.
  virtual int write(int fd, const void* bytes, std::size_t n, std::uint64_t offset) = 0;
  // Forces the file's bytes to the disk.
  virtual int sync(int fd) = 0;
  // Cuts the file (or lengthens it with zeros) to `size` bytes.
  virtual int truncate(int fd, std::uint64_t size) = 0;
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Forces the folder's entries (a rename in it) to the disk. A file system that cannot
  // sync a folder counts as synced.
  virtual int sync_folder(const std::filesystem::path& folder) = 0;
  virtual int remove(const std::filesystem::path& file) = 0;
};

// The operating system's file system.
class RealFileSystem final : public FileSystem {
 public:
  int open(const std::filesystem::path& file, FileHandle& out, int& write_refused) override;
  int create_beside(const std::filesystem::path& target, std::filesystem::path& temp,
                    FileHandle& out) override;
  int write(int fd, const void* bytes, std::size_t n, std::uint64_t offset) override;
  int sync(int fd) override;
  int truncate(int fd, std::uint64_t size) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int sync_folder(const std::filesystem::path& folder) override;
  int remove(const std::filesystem::path& file) override;
};

}  // namespace kd
