#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/dbf_table.h"
#include "platform/record_store/file_system.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/ntx_index.h"
#include "platform/record_store/status.h"

// One work area: a table, its open indexes (the first controls the order), the record
// pointer with its flags, and the current record with its pending change; movement in
// record order or in the controlling index's order, and the commit of a pending change.
//
// Changes to the current record stay in `record` until the pointer is about to move (or
// the table is flushed, closed, packed, indexed or copied): commit() then writes the
// record and every open index trades the record's old key for its new one, so that
// movement goes on from the record's new place. While a change is pending the area
// remembers, per open index, the key that index holds for the record (none while it is
// being moved), so a failed write can simply be tried again.
//
// A work area calls its table (dbf_table.h), its indexes (ntx_index.h) and key
// expressions, nothing else of the store.
namespace kd {

inline constexpr std::size_t kMaxIndexes = 15;

struct OpenIndex {
  std::string name;  // as the program gave it
  std::filesystem::path path;
  std::unique_ptr<NtxIndex> ntx;
  std::shared_ptr<const KeyExpression> expr;
};

// Compiles `text` against the table's fields.
[[nodiscard]] Status compile_for(const DbfTable& table, std::string_view text,
                                 std::shared_ptr<const KeyExpression>& out);

// Opens the index file `path` (named `name` by the program) on `table` through `files`: its
// expression must compile against the table and give keys of the size the file states.
[[nodiscard]] Status open_index(std::shared_ptr<FileSystem> files, const DbfTable& table,
                                const std::filesystem::path& path, std::string_view name,
                                OpenIndex& out);

class WorkArea {
 public:
  // `hide_deleted` is the store's setting: while it is on, movement passes over records
  // marked deleted. It must outlive the area.
  explicit WorkArea(const bool& hide_deleted) : hide_deleted_(&hide_deleted) {}

  std::unique_ptr<DbfTable> table;
  std::vector<OpenIndex> indexes;
  std::uint32_t recno = 0;
  bool eof = true;
  bool bof = false;
  bool found = false;
  std::string record;  // the current record; blanks at the end-of-file position

  // --- movement: each first commits a pending change
  [[nodiscard]] Status go_top() { return go_end(true); }
  [[nodiscard]] Status go_bottom() { return go_end(false); }
  [[nodiscard]] Status skip(long n);
  // By record number, whatever the order (the end-of-file position when out of range).
  [[nodiscard]] Status go_to(std::uint32_t number);
  [[nodiscard]] Status seek(std::string_view text);
  [[nodiscard]] Status seek(double number);
  // The end-of-file position: record count + 1, every field blank.
  void set_eof();

  // --- changes
  // Marks the start of a change to the current record (before its bytes change).
  void begin_change();
  // Writes a pending change: the record, then each open index's key.
  [[nodiscard]] Status commit();
  // Appends a blank record and makes it current; `through`: on disk and counted at once
  // (DbfTable::append_through).
  [[nodiscard]] Status append_blank(bool through = false);
  // Appends `n` records laid out as the table stores them, as n appends would; `done`
  // counts those written, kept across tries so that none is written twice.
  [[nodiscard]] Status append_records(std::string_view bytes, std::uint32_t n, std::uint32_t& done);
  // Drops a pending change without writing it (the table is about to be emptied).
  void drop_change() { dirty_ = false; }
  // The table file was replaced: the cursor no longer stands for the current record.
  void table_replaced() { cursor_valid_ = false; }
  // The indexes were built afresh: no key is held for a change, the cursor is lost.
  void indexes_replaced(std::vector<OpenIndex> fresh);

  // --- closing
  // Commits, syncs and closes the open indexes.
  [[nodiscard]] Status close_indexes();
  // Closes the indexes, flushes and closes the table; the area is then empty.
  [[nodiscard]] Status close_table();
  // Writes what is held back: the pending change, the table's appended records, and
  // syncs the table and its indexes.
  [[nodiscard]] Status flush();

  // The key `ix` holds for `bytes`: the expression's value, fitted to the key size the
  // index file states (a numeric index of another writer may carry a trailing NUL).
  static void index_key(const OpenIndex& ix, std::string_view bytes, std::string& key);

 private:
  void blank_record();
  [[nodiscard]] Status load(std::uint32_t number);
  bool hidden() const;
  // Loads the first record not hidden from record `first` on, going forward or back;
  // `landed` is false when none is left.
  [[nodiscard]] Status visible_from(std::uint32_t first, bool forward, bool& landed);
  // The first (or last) visible record in record order.
  [[nodiscard]] Status end_physical(bool top);
  [[nodiscard]] Status step_physical(bool forward);
  [[nodiscard]] Status settle(bool forward, bool& landed);
  // The end of a seek that left the cursor at the first entry not below the one sought
  // (`in_index`: that entry is a match): the first visible record from there when its key
  // `matches`, with `found` set; otherwise the end-of-file position.
  [[nodiscard]] Status land_on_match(bool in_index,
                                     const std::function<bool(std::string_view key)>& matches);
  [[nodiscard]] Status end_indexed(bool top);
  [[nodiscard]] Status find_cursor();
  [[nodiscard]] Status step_indexed(bool forward);
  // A step found nothing visible in its direction: past the last record, the end-of-file
  // position; before the first, the first record with the beginning-of-file flag set.
  [[nodiscard]] Status ran_out(bool forward);
  // The first (or last) visible record in the controlling order.
  [[nodiscard]] Status go_end(bool top);

  const bool* hide_deleted_;
  bool dirty_ = false;
  std::vector<std::optional<std::string>> keys_in_index_;  // while dirty, per open index
  NtxCursor cursor_;  // the controlling index's entry of the current record, when valid
  bool cursor_valid_ = false;
};

}  // namespace kd
