/*
 * Keeps the change mark file in step with a store's changes. set writes the text whole to a
 * temporary beside the mark, syncs it, renames it over the mark and syncs the folder, and clear
 * removes the mark. drop_if_untouched removes a mark this run created if touch was never called.
 * The flags carry what this run knows between calls, so a set retried after a failed folder sync
 * only syncs again.
 */
#include "platform/record_store/change_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "platform/record_store/file_names.h"

namespace kd {
namespace {

constexpr std::string_view kUnderWay =
    "A change to this address book is under way; if it was cut off, starting Kardolin or "
    "`kdtool reindex` puts the book back in line.\n";
// new_record searches for exactly this text, so what set writes and what is read back must match.
constexpr std::string_view kNamesRecord = "The new-name form appended record ";
// The longest mark read back; the text is far shorter.
constexpr std::size_t kMostRead = 4096;

Status failed(FailKind kind, int err) {
  return sys_failure(kind, "set change mark", kChangeMarkFile, err);
}

}  // namespace

ChangeMark::ChangeMark(FileSystem& files, std::filesystem::path folder)
    : files_(files), folder_(std::move(folder)) {}

std::filesystem::path ChangeMark::path() const { return resolve_file(folder_, kChangeMarkFile); }

bool ChangeMark::present() const {
  std::error_code ec;
  // On an error other than not found the type is none, so the name counts as present; a link is
  // reported as itself, not followed.
  return std::filesystem::symlink_status(path(), ec).type() !=
         std::filesystem::file_type::not_found;
}

std::uint32_t ChangeMark::new_record() const {
  // A link fails to open under O_NOFOLLOW, and O_NONBLOCK keeps a FIFO from blocking before fstat
  // rejects it.
  FileHandle fd(::open(path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  std::array<char, kMostRead> buffer{};
  std::size_t got = 0;
  if (!read_at(fd.get(), buffer.data(), buffer.size(), 0, "", "", &got).ok()) return 0;
  const std::string text(buffer.data(), got);
  const std::size_t at = text.find(kNamesRecord);
  if (at == std::string::npos) return 0;
  // At most ten characters after the phrase; for "record 13.\n", strtoul stops at the '.' and
  // yields 13.
  const std::string digits = text.substr(at + kNamesRecord.size(), 10);
  const unsigned long n = std::strtoul(digits.c_str(), nullptr, 10);
  return n <= 0xFFFFFFFFul ? static_cast<std::uint32_t>(n) : 0;
}

Status ChangeMark::set(std::uint32_t new_record) {
  // The disk is consulted once, on the first call, adopting an existing mark and the record it
  // names.
  if (!known_ && present()) {
    known_ = true;
    named_ = this->new_record();
  }
  // Example: a mark naming 13 is left alone by set(0) or set(13) and rewritten by set(14).
  if (!known_ || (new_record != 0 && new_record != named_)) {
    std::string text(kUnderWay);
    if (new_record != 0) text += std::string(kNamesRecord) + std::to_string(new_record) + ".\n";
    const std::filesystem::path target = path();
    std::filesystem::path temp;
    FileHandle fd;
    if (const int err = files_.create_beside(target, temp, fd); err != 0) {
      return failed(FailKind::kCreate, err);
    }
    int err = files_.write(fd.get(), text.data(), text.size(), 0);
    if (err == 0) err = files_.sync(fd.get());
    if (err == 0) err = files_.rename(temp, target);
    if (err != 0) {
      const int ignored = files_.remove(temp);  // the folder stays as it was
      (void)ignored;
      return failed(FailKind::kWrite, err);
    }
    // ours_ is set only when no mark existed before this run wrote one.
    if (!known_) {
      ours_ = true;
      touched_ = false;
    }
    known_ = true;
    named_ = new_record;
    unsynced_ = true;
  }
  // The rename reaches the disk with the folder's sync; until it does, no change begins.
  if (unsynced_) {
    if (const int err = files_.sync_folder(folder_); err != 0) return failed(FailKind::kWrite, err);
    unsynced_ = false;
  }
  return Status::Ok();
}

Status ChangeMark::clear() {
  // A remove that finds nothing (ENOENT) still counts as cleared and resets every flag.
  if (known_ || present()) {
    const int err = files_.remove(path());
    if (err != 0 && err != ENOENT) {
      return sys_failure(FailKind::kWrite, "clear change mark", kChangeMarkFile, err);
    }
    known_ = false;
    ours_ = false;
    touched_ = false;
    unsynced_ = false;
    named_ = 0;
    if (const int e = files_.sync_folder(folder_); e != 0) {
      return sys_failure(FailKind::kWrite, "clear change mark", kChangeMarkFile, e);
    }
  }
  return Status::Ok();
}

void ChangeMark::drop_if_untouched() {
  // Only a mark this run created, with no touch since, is removed; a failed remove is ignored, but
  // the flags are reset anyway.
  if (!known_ || !ours_ || touched_) return;
  if (files_.remove(path()) == 0) {
    const int ignored = files_.sync_folder(folder_);
    (void)ignored;
  }
  known_ = false;
  ours_ = false;
}

}  // namespace kd
