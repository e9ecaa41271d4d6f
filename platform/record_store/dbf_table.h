#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/file_io.h"
#include "platform/record_store/file_system.h"
#include "platform/record_store/record_store.h"
#include "platform/record_store/status.h"

// One DBF table file: header, field descriptors, fixed-length records. The byte layout is
// written out at the top of dbf_table.cc. The table reads its field list from the file and
// carries every byte it does not interpret (unknown field types, reserved header bytes,
// memo pointers) through unchanged.
namespace kd {

class AtomicFile;

struct DbfLayout {
  std::vector<FieldInfo> fields;
  std::vector<std::size_t> offsets;  // of each field within a record (after the deletion byte)
  std::uint32_t header_length = 0;
  std::uint32_t record_length = 0;
  std::uint32_t header_count = 0;  // the record count the header states
};

// Checks a header (`bytes` holds at least its first `header length` bytes, or all of a
// shorter file) against the rules of the format; a kCorrupt failure names what is wrong.
Status parse_dbf_header(std::string_view bytes, std::string_view display, DbfLayout& out);

// The 32-byte header and descriptors of a new, empty table with these fields.
Status new_dbf_header(const std::vector<FieldInfo>& fields, std::string_view display,
                      std::string& out);

// Today's date as the header stores it: year - 1900, month, day.
void stamp_dbf_date(std::string& header);

// The record count a header states (its bytes 4 to 7), and storing one there.
std::uint32_t dbf_header_count(std::string_view header);
void set_dbf_header_count(std::string& header, std::uint32_t count);

// The byte after the last record.
inline constexpr char kDbfEndMark = 0x1A;

class DbfTable {
 public:
  ~DbfTable();
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // Opens and checks a table, for reading and writing: a table that cannot be written
  // (no permission, a read-only file system, a name that is a symbolic link) is a kOpen
  // failure with the cause's error number. With `reading_only` such a table is opened
  // all the same, for a caller that never changes it: a change then fails the same way.
  // The record count is the header's, lowered to the complete records the file holds (a
  // short last record is not a record), or raised over complete records past it that
  // begin with a deletion byte (they are kept, and the header counts them from the next
  // write on). A misaligned table is kCorrupt: its first or last record does not begin
  // with a deletion byte, or a padded header counts records the file does not hold.
  // Every change goes through `files`.
  [[nodiscard]] static Status open(std::shared_ptr<FileSystem> files,
                                   const std::filesystem::path& path, std::string display,
                                   std::unique_ptr<DbfTable>& out, bool reading_only = false);
  // Writes a new empty table over `path` (AtomicFile).
  [[nodiscard]] static Status create(FileSystem& files, const std::filesystem::path& path,
                                     std::string_view display,
                                     const std::vector<FieldInfo>& fields);

  const std::filesystem::path& path() const { return path_; }
  const std::string& display() const { return display_; }
  const std::vector<FieldInfo>& fields() const { return layout_.fields; }
  std::size_t field_offset(std::size_t i) const { return layout_.offsets[i]; }
  // The field's index, by name without regard to case; -1 when the table has none.
  int field_index(std::string_view name) const;
  std::size_t record_length() const { return layout_.record_length; }
  std::uint32_t count() const { return count_; }
  // The record count the header stated when the file was opened.
  std::uint32_t stated_count() const { return layout_.header_count; }

  // Copies record `recno` (1..count) into `out` (record_length bytes).
  [[nodiscard]] Status read(std::uint32_t recno, char* out);
  // Reads `n` consecutive records from `first` into `out`, for sequential passes.
  [[nodiscard]] Status read_block(std::uint32_t first, std::uint32_t n, char* out);
  // Calls `visit` with each record in record order, read in large blocks: the sequential
  // pass of an index build.
  [[nodiscard]] Status scan(const RecordVisitor& visit);
  // Writes record `recno`; recno = count + 1 appends it. Appended records are held in a
  // write-behind tail and go out in large blocks (records and end mark first, then the
  // header that counts them), so a crash loses at most the tail, and the count read on
  // open never counts a record that is not on disk. A record already on disk is written
  // in place at once.
  [[nodiscard]] Status write(std::uint32_t recno, const char* rec);
  // Appends a record at once, past the write-behind tail (dbf_append.cc): the held tail,
  // then the record with the end mark after it, then the header count, then a sync. A
  // failure puts back the bytes and the length the file had, so it is as before.
  [[nodiscard]] Status append_through(const char* rec);
  // Writes the held tail, if any, to the file (not synced).
  [[nodiscard]] Status write_tail();
  // Writes the tail and the header's date and count when the table changed, and syncs the
  // file.
  [[nodiscard]] Status flush();

  // Pack and zap (dbf_pack.cc) replace the file whole (AtomicFile); the table then reads
  // the new file.
  //
  // Pack keeps only the unmarked records, closed up in order. With `renumber_field` (a
  // numeric field's index) each kept record gets its new record number in that field as
  // it is copied. `kept`, when given, sees each kept record, with its new number and
  // renumbered, as it is written (or, when the pack changes nothing, as it is read).
  [[nodiscard]] Status pack(std::optional<std::size_t> renumber_field, const RecordVisitor& kept);
  // Removes every record.
  [[nodiscard]] Status zap();
  // Removes the last record for good; every other record keeps its place, number and
  // deletion mark. One still held back is dropped; one on disk goes as a pack's do, the
  // file replaced whole with the others copied as they are.
  [[nodiscard]] Status drop_last();

 private:
  DbfTable() = default;
  std::uint64_t record_offset(std::uint32_t recno) const {
    return layout_.header_length + static_cast<std::uint64_t>(recno - 1) * layout_.record_length;
  }
  Status reopen(std::string_view operation);
  Status count_records(int fd, std::uint64_t size, const DbfLayout& layout,
                       std::string_view operation, std::uint32_t& count) const;
  Status pack_changes_nothing(std::optional<std::size_t> renumber_field, bool& nothing);
  Status whole_on_disk(bool& whole);
  // Reads records 1 .. n in large blocks (on a second thread) and hands each to `use`,
  // which may change its bytes.
  Status each_block(std::uint32_t n, std::string_view operation,
                    const std::function<Status(std::span<char>)>& use);
  // Begins a pack or zap: the new file beside, with today's date and no record counted.
  Status begin_replacement(AtomicFile& file, bool past_cache);
  // Ends a pack or zap: the end mark, the count of `kept` records, the commit, the reopen.
  Status replace_with(AtomicFile& file, std::uint32_t kept, std::string_view operation);
  Status write_tail_by_record(Status refused);
  Status write_count(std::uint32_t count);
  // The count in the held header, which the next write of the header stores.
  void put_count(std::uint32_t count);
  Status write_at(const void* bytes, std::size_t n, std::uint64_t offset,
                  std::string_view operation);

  std::shared_ptr<FileSystem> files_;
  bool reading_only_ = false;
  int write_refused_ = 0;  // why the file was opened for reading only, when it was
  std::filesystem::path path_;
  std::string display_;
  FileHandle fd_;
  std::string header_;  // the raw header, header_length bytes, carried through on rewrite
  DbfLayout layout_;
  std::uint32_t count_ = 0;       // records, the tail's included
  std::uint32_t disk_count_ = 0;  // records on disk: those before the tail
  std::string tail_;              // records disk_count_ + 1 .. count_, not yet written
  bool changed_ = false;
  // A window of consecutive records kept for sequential reads.
  std::string window_;
  std::uint32_t window_first_ = 0;
  std::uint32_t window_count_ = 0;
  std::uint32_t last_read_ = 0;
};

}  // namespace kd
