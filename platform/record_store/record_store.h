#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/record_store/status.h"

// The record store: DBF tables with NTX indexes in two work areas, A and B. One area is
// current and every operation acts on it. File names are bare (8.3) names, matched
// without regard to case in the store's folder.
//
// Operations that can fail do not return an error: they hand the Status to the failure
// handler. When the handler returns, the operation is tried again; to give up, the
// handler throws (the program's handler asks "Retry? (Y/N)" and ends the program on N).
// The default handler throws StoreError.
namespace kd {

enum class Area { kA = 0, kB = 1 };

struct FieldInfo {
  std::string name;  // upper case
  char type = 'C';   // the type byte as stored ('C', 'N', 'D', 'L', 'M', ...)
  int width = 0;
  int decimals = 0;
};

enum class TextFormat { kDelimited, kFixed };

// An index to build: its key expression and its file.
struct IndexSpec {
  std::string expression;
  std::string file;
};

// A record handed over as a pass over a table goes by: its record number and its bytes
// (the deletion flag first), so that a caller can derive more from the same pass.
using RecordVisitor = std::function<void(std::uint32_t recno, std::string_view record)>;

// What a pack does besides removing the marked records.
struct PackOptions {
  PackOptions(std::string renumber = {}, std::optional<std::vector<IndexSpec>> build = {},
              RecordVisitor visitor = {})
      : renumber_field(std::move(renumber)), indexes(std::move(build)), visit(std::move(visitor)) {}

  // A numeric field that takes each kept record's new record number, in the same pass that
  // copies the records; none when empty.
  std::string renumber_field;
  // The indexes to build from the kept records as they are written (the table is not read
  // back): the open indexes are closed, and the last of these is left open as the only,
  // controlling index. Without, the open indexes are built again and stay open.
  std::optional<std::vector<IndexSpec>> indexes;
  // Sees each kept record, with its new number and renumbered, as it is written.
  RecordVisitor visit;
};

struct StoreError {
  Status status;
};

using FailureHandler = std::function<void(const Status&)>;

class KeyExpression;  // a compiled key or row expression
class FileSystem;     // the seam every change to a file goes through (file_system.h)

class RecordStore {
 public:
  // A store on `folder`, on the operating system's file system.
  explicit RecordStore(std::filesystem::path folder);
  // A store whose every open, write, sync, rename and removal goes through `files`.
  RecordStore(std::filesystem::path folder, std::shared_ptr<FileSystem> files);
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;
  ~RecordStore();  // closes everything, flushing what is pending

  const std::filesystem::path& folder() const;
  // The file system the store's changes go through, for a caller that writes a file of
  // the folder beside the store (an import's new table).
  FileSystem& files();
  void set_failure_handler(FailureHandler handler);
  // Whether taking the folder removes the temporaries of writers that are gone
  // (temporaries.h); on unless a caller that must change nothing turns it off first.
  void set_remove_stale_temporaries(bool on);

  // For a caller that only reads (kdtool's check, find and export): tables opened while
  // it is on open even when they cannot be written (a read-only folder, a name that is a
  // symbolic link), and a change to one fails as an open failure would.
  void set_reading_only(bool on);

  // While on, go top, go bottom, skip and seek pass over records marked deleted.
  void set_hide_deleted(bool on);
  bool hide_deleted() const;

  // --- work areas and tables
  void select(Area area);
  Area selected() const;
  // Closes what the area held and opens the table without indexes; goes top. The table
  // is opened for reading and writing: one that cannot be written, or whose name is a
  // symbolic link, is an open failure. Complete records past the header's count are
  // counted in; a table whose records do not begin where its header says is refused.
  void open_table(std::string_view file);
  // Creates an empty table with these fields (replacing any file of that name).
  void create_table(std::string_view file, const std::vector<FieldInfo>& fields);
  bool table_exists(std::string_view file) const;
  bool has_table() const;
  void close_table();
  void close_all();
  const std::vector<FieldInfo>& fields() const;

  // --- indexes
  // Closes the area's indexes, opens the listed ones (up to 15; the first controls)
  // and goes top.
  void set_indexes(const std::vector<std::string>& files);
  void close_indexes();
  // Closes the area's indexes, builds `file` from every record (marked ones included)
  // and leaves it open as the only, controlling index: build_indexes() of that one index.
  void build_index(std::string_view expression, std::string_view file);
  // Closes the area's indexes and builds each index in the order given from one pass over
  // the table, and leaves the last one open as the only, controlling index: the same files
  // as building them one by one. `visit`, when given, sees every record of the pass, in
  // record order.
  void build_indexes(const std::vector<IndexSpec>& indexes, const RecordVisitor& visit = {});
  // Builds `file` as build_index would, from keys the caller derived for records 1 ..
  // reccount() in record order: key_size bytes each, exactly what the expression gives
  // for each record (the table is not read). Keys of another total length are refused.
  void build_index_from_keys(std::string_view expression, std::string_view file,
                             std::string_view keys);
  // The controlling index's key expression as stored in its file; empty without one.
  std::string index_expression() const;

  // --- movement
  void go_top();
  void go_bottom();
  // Past the last record: the end-of-file position (record count + 1). Before the
  // first: stays on the first with the beginning-of-file flag set.
  void skip(long n = 1);
  // Positions on a record by its number, whatever the order (the end-of-file position
  // when out of range).
  void go_to(std::uint32_t recno);
  // The first entry whose key begins with `text` (compared over the text's length, or
  // the key's when the text is longer; "" matches the first entry). Not found: the
  // end-of-file position. No soft seek.
  void seek(std::string_view text);
  // The entry whose numeric key equals `number`.
  void seek(double number);
  bool eof() const;
  bool bof() const;
  bool found() const;
  std::uint32_t recno() const;
  std::uint32_t reccount() const;
  // The record count the current table's header stated when it was opened. It differs
  // from reccount() in a file that another program or a crash left with records the
  // header does not count, or with fewer records than it counts (see open_table).
  std::uint32_t stated_count() const;

  // --- fields of the current record (blank at the end-of-file position)
  // The stored bytes of a field, at its full width.
  std::string field(std::string_view name) const;
  // A numeric field's value (blank reads 0).
  double number(std::string_view name) const;
  // A date field as "YYYYMMDD", or eight blanks when empty.
  std::string date(std::string_view name) const;
  bool deleted() const;
  // The current record's stored bytes, its deletion byte first: record_length() bytes
  // (blanks at the end-of-file position). Valid until the next operation on the area.
  std::string_view record_bytes() const;
  // The length of the current table's records, the deletion byte included.
  std::size_t record_length() const;
  // Where a field's bytes begin within the current table's records (the deletion byte is
  // byte 0): for callers that read or lay out many whole records at once.
  std::size_t field_offset(std::string_view name) const;
  // Evaluates a compiled expression on the current record.
  std::string evaluate(const KeyExpression& expr) const;
  // Compiles an expression against the current area's table (field names in any case).
  std::shared_ptr<const KeyExpression> compile(std::string_view expression);

  // --- changes
  void append_blank();
  // Appends `n` complete records laid out as the table stores them (record_length()
  // bytes each, deletion byte included), in order, as n appends would: open indexes take
  // each one's keys, and the last one appended becomes the current record.
  void append_records(std::string_view bytes, std::uint32_t n);
  // Stores text into the current record, cut to the field's width (blank-padded).
  void replace(std::string_view name, std::string_view text);
  // Stores a number into a numeric field, right-aligned as the field stores it.
  void replace(std::string_view name, double number);
  // Stores a date ("YYYYMMDD", or blank for the empty date) into a date field.
  void replace_date(std::string_view name, std::string_view yyyymmdd);
  void mark_deleted();
  // Removes marked records for good, closes up the others in order, rebuilds the open
  // indexes (or builds others, as `options` says) and goes to the first record.
  void pack(const PackOptions& options = {});
  // Removes every record; open indexes become empty.
  void zap();
  // Removes the table's last record for good (the one an append just added), and its
  // entries from the open indexes: every other record keeps its number, its place in the
  // indexes and its deletion mark. Ends at the end-of-file position.
  void remove_last_record();
  // Writes pending changes of both areas to disk (and syncs them).
  void flush();

  // --- the change mark (change_mark.h)
  // Every change to a table of the folder (a record written, appended or marked, a pack,
  // a zap) first makes sure the mark is on disk; it stays until clear_change_mark(). A mark
  // this run set is removed when the store ends if no table byte changed under it.
  //
  // Whether the folder holds the mark: a change was cut off, or is under way.
  bool change_marked() const;
  // The record the mark names as appended by the new-name form (0: none).
  std::uint32_t change_mark_new_record() const;
  // Makes sure the mark is on disk, for a change that a caller writes beside the store
  // (an import's new table renamed into place).
  void set_change_mark();
  // Writes what is pending, syncs both tables and their indexes, removes the mark and
  // syncs the folder: the end of every sequence that puts the folder back in line.
  void clear_change_mark();
  // Appends a blank record to the current area's table for a form to fill: the mark,
  // naming the record, is on disk first, then the record, the header's count and a sync.
  // A failure leaves the table's file as it was. The new record is current.
  void append_blank_through();
  // While on, each store into a field (replace, replace_date) and each mark_deleted writes
  // the record and syncs the table at once, so a crash keeps every field already stored.
  void set_write_through(bool on);

  // --- export
  // Writes the records from the first of the controlling order to its end, those for
  // which `condition` holds (all when empty), with the fields named (all when empty).
  // Delimited: character fields in double quotes with trailing blanks removed, numbers
  // without leading blanks, dates as eight digits or nothing, commas between, CRLF.
  // Fixed: the stored bytes at full width, CRLF. A final 0x1A after the last line;
  // a file with no record is empty.
  void copy_to_text(std::string_view file, const std::vector<std::string>& field_names,
                    const std::function<bool()>& condition, TextFormat format);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kd
