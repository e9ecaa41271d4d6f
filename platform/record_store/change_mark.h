#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/record_store/file_system.h"
#include "platform/record_store/status.h"

// The mark that a change to a folder's tables is under way: the file "KD_CHNG.MRK" beside
// the tables. It is on disk before the first byte of a change reaches a table and is
// removed only once the sequence that brings the indexes and the keyword table back in
// line has synced its last file, so a mark found at the start of a run means that a
// change was cut off and the folder must be rebuilt before an index is trusted.
//
// The file holds one line of plain text for whoever finds it and, when the new-name form
// appended a record, a second line naming it:
//
//     A change to this address book is under way; if it was cut off, starting Kardolin
//     or `kdtool reindex` puts the book back in line.            (one line in the file)
//     The new-name form appended record 13.
//
// Anything of that name counts as the mark, a link included; a link is removed as a
// link, never followed. The mark is written whole beside (a store temporary) and renamed
// into place, so it never exists half-written.
namespace kd {

inline constexpr std::string_view kChangeMarkFile = "KD_CHNG.MRK";

class ChangeMark {
 public:
  // `files` must outlive the mark.
  ChangeMark(FileSystem& files, std::filesystem::path folder);

  // Whether anything of the mark's name is in the folder.
  bool present() const;
  // The record the mark names as the new-name form's, or 0 when it names none (or is not
  // a plain file).
  std::uint32_t new_record() const;

  // Makes sure the mark is on disk: written, synced and the folder synced. With a record
  // number, the mark names it as the new-name form's record, rewritten if it named
  // another. A mark already there is left as it is otherwise.
  [[nodiscard]] Status set(std::uint32_t new_record = 0);
  // A byte of a table may change from now on under the mark.
  void touch() { touched_ = true; }
  // Removes the mark and syncs the folder; nothing to do when there is none. The caller
  // has synced the tables first.
  [[nodiscard]] Status clear();
  // The store is closing: a mark this run set, under which no table byte was written,
  // is removed, so a change refused before its first byte leaves the folder as it was.
  void drop_if_untouched();

 private:
  std::filesystem::path path() const;

  FileSystem& files_;
  std::filesystem::path folder_;
  bool known_ = false;     // set by this run, or found there by it
  bool ours_ = false;      // set by this run (it was not there before)
  bool touched_ = false;   // a table byte may have changed since this run set it
  bool unsynced_ = false;  // written and renamed, the folder not yet synced
  std::uint32_t named_ = 0;
};

}  // namespace kd
