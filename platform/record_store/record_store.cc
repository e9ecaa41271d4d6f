#include "platform/record_store/record_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

#include "platform/record_store/atomic_file.h"
#include "platform/record_store/dbf_table.h"
#include "platform/record_store/file_io.h"
#include "platform/record_store/file_names.h"
#include "platform/record_store/file_system.h"
#include "platform/record_store/folder_lock.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/ntx_build.h"
#include "platform/record_store/ntx_index.h"
#include "platform/record_store/number_text.h"
#include "platform/record_store/text_export.h"

// Work areas, the record pointer and the rules of movement over DBF tables and NTX indexes.
//
// Changes to the current record stay in the area's record buffer until the pointer is
// about to move (or the table is flushed, closed, packed, indexed or copied): then the
// record is written and every open index trades the record's old key for its new one, so
// that movement goes on from the record's new place. While a change is pending the area
// remembers, per open index, the key that index holds for the record (none while it is
// being moved), so a failed write can simply be tried again.
namespace kd {
namespace {

constexpr std::size_t kMaxIndexes = 15;

struct OpenIndex {
  std::string name;  // as the program gave it
  std::filesystem::path path;
  std::unique_ptr<NtxIndex> ntx;
  std::shared_ptr<const KeyExpression> expr;
};

struct AreaState {
  std::unique_ptr<DbfTable> table;
  std::vector<OpenIndex> indexes;
  std::uint32_t recno = 0;
  bool eof = true;
  bool bof = false;
  bool found = false;
  std::string record;  // the current record; blanks at the end-of-file position
  bool dirty = false;
  std::vector<std::optional<std::string>> keys_in_index;  // while dirty, per open index
  NtxCursor cursor;  // the controlling index's entry of the current record, when valid
  bool cursor_valid = false;
};

Status no_table() { return failure(FailKind::kNoTable, "", "", "no table in this work area"); }

bool key_begins_with(std::string_view key, std::string_view text) {
  const std::size_t n = std::min(key.size(), text.size());
  return key.compare(0, n, text.substr(0, n)) == 0;
}

}  // namespace

struct RecordStore::Impl {
  std::filesystem::path folder;
  std::shared_ptr<FileSystem> file_system;  // outlives the tables and indexes below
  FailureHandler handler = [](const Status& s) { throw StoreError{s}; };
  FolderLock lock;
  bool hide_deleted = false;
  std::array<AreaState, 2> areas;
  Area current = Area::kA;

  AreaState& area() { return areas[static_cast<std::size_t>(current)]; }
  const AreaState& area() const { return areas[static_cast<std::size_t>(current)]; }

  // Runs an operation until it succeeds, handing each failure to the handler (which
  // returns to try again, or throws to give up).
  template <class F>
  void run(std::string_view operation, F&& op) {
    for (;;) {
      Status s = op();
      if (s.ok()) return;
      s.operation = std::string(operation);
      if (s.file.empty() && area().table) s.file = area().table->display();
      handler(s);
    }
  }
  template <class F>
  void run(std::string_view operation, F&& op) const {
    const_cast<Impl*>(this)->run(operation, std::forward<F>(op));
  }

  // ---- keys

  // The key the index holds for `record`: the expression's value, fitted to the key size
  // the index file states (a numeric index of another writer may carry a trailing NUL).
  static void index_key(const OpenIndex& ix, std::string_view record, std::string& key) {
    ix.expr->evaluate(record, key);
    key.resize(static_cast<std::size_t>(ix.ntx->key_size()), '\0');
  }

  // ---- the current record

  void blank_record(AreaState& a) { a.record.assign(a.table ? a.table->record_length() : 0, ' '); }

  void set_eof(AreaState& a) {
    a.recno = (a.table ? a.table->count() : 0) + 1;
    a.eof = true;
    a.cursor_valid = false;
    blank_record(a);
  }

  Status load(AreaState& a, std::uint32_t recno) {
    a.record.resize(a.table->record_length());
    Status s = a.table->read(recno, a.record.data());
    if (!s.ok()) return s;
    a.recno = recno;
    a.eof = false;
    return Status::Ok();
  }

  bool hidden(const std::string& record) const {
    return hide_deleted && !record.empty() && record[0] == '*';
  }

  // Marks the start of a change to the current record: remembers the keys the open
  // indexes hold for it.
  void begin_change(AreaState& a) {
    if (a.dirty) return;
    a.keys_in_index.assign(a.indexes.size(), std::nullopt);
    for (std::size_t i = 0; i < a.indexes.size(); ++i) {
      std::string key;
      index_key(a.indexes[i], a.record, key);
      a.keys_in_index[i] = std::move(key);
    }
    a.dirty = true;
  }

  // Writes a pending change: the record, then each open index's key.
  Status commit(AreaState& a) {
    if (!a.dirty || !a.table) {
      a.dirty = false;
      return Status::Ok();
    }
    Status s = a.table->write(a.recno, a.record.data());
    if (!s.ok()) return s;
    // An index never names a record that is not on disk yet.
    if (!a.indexes.empty()) {
      s = a.table->write_tail();
      if (!s.ok()) return s;
    }
    std::string key;
    for (std::size_t i = 0; i < a.indexes.size(); ++i) {
      OpenIndex& ix = a.indexes[i];
      index_key(ix, a.record, key);
      std::optional<std::string>& held = a.keys_in_index[i];
      if (held && *held == key) continue;
      if (i == 0) a.cursor_valid = false;
      if (held) {
        s = ix.ntx->remove(NtxEntry{*held, a.recno});
        if (!s.ok()) return with_file(s, ix.name);
        held.reset();
      }
      s = ix.ntx->insert(NtxEntry{key, a.recno});
      if (!s.ok()) return with_file(s, ix.name);
      held = key;
    }
    a.dirty = false;
    return Status::Ok();
  }

  static Status with_file(Status s, std::string_view name) {
    if (s.file.empty()) s.file = std::string(name);
    return s;
  }

  Status commit_all() {
    for (AreaState& a : areas) {
      Status s = commit(a);
      if (!s.ok()) return s;
    }
    return Status::Ok();
  }

  // ---- movement in record order

  Status top_physical(AreaState& a) {
    for (std::uint32_t r = 1; r <= a.table->count(); ++r) {
      Status s = load(a, r);
      if (!s.ok()) return s;
      if (!hidden(a.record)) return Status::Ok();
    }
    set_eof(a);
    a.bof = true;
    return Status::Ok();
  }

  Status bottom_physical(AreaState& a) {
    for (std::uint32_t r = a.table->count(); r >= 1; --r) {
      Status s = load(a, r);
      if (!s.ok()) return s;
      if (!hidden(a.record)) return Status::Ok();
    }
    set_eof(a);
    a.bof = true;
    return Status::Ok();
  }

  Status step_physical(AreaState& a, bool forward) {
    if (forward) {
      if (a.eof) return Status::Ok();
      for (std::uint32_t r = a.recno + 1; r <= a.table->count(); ++r) {
        Status s = load(a, r);
        if (!s.ok()) return s;
        if (!hidden(a.record)) return Status::Ok();
      }
      set_eof(a);
      return Status::Ok();
    }
    if (a.eof) return bottom_physical(a);
    for (std::uint32_t r = a.recno - 1; r >= 1; --r) {
      Status s = load(a, r);
      if (!s.ok()) return s;
      if (!hidden(a.record)) return Status::Ok();
    }
    Status s = top_physical(a);
    a.bof = true;
    return s;
  }

  // ---- movement in index order

  // Loads the record under the controlling index's cursor, passing over hidden records in
  // the direction given. An invalid cursor leaves `landed` false.
  Status settle(AreaState& a, bool forward, bool& landed) {
    OpenIndex& ix = a.indexes[0];
    landed = false;
    NtxEntry e;
    while (a.cursor.valid()) {
      Status s = ix.ntx->entry(a.cursor, e);
      if (!s.ok()) return with_file(s, ix.name);
      if (e.recno == 0 || e.recno > a.table->count())
        return failure(FailKind::kCorrupt, "", ix.name,
                       "entry for record " + std::to_string(e.recno) + " beyond the table");
      s = load(a, e.recno);
      if (!s.ok()) return s;
      if (!hidden(a.record)) {
        landed = true;
        a.cursor_valid = true;
        return Status::Ok();
      }
      s = forward ? ix.ntx->next(a.cursor) : ix.ntx->prev(a.cursor);
      if (!s.ok()) return with_file(s, ix.name);
    }
    return Status::Ok();
  }

  // The first (or last) visible record in the controlling index's order.
  Status end_indexed(AreaState& a, bool top) {
    OpenIndex& ix = a.indexes[0];
    Status s = top ? ix.ntx->first(a.cursor) : ix.ntx->last(a.cursor);
    if (!s.ok()) return with_file(s, ix.name);
    bool landed = false;
    s = settle(a, top, landed);
    if (!s.ok()) return s;
    if (!landed) {
      set_eof(a);
      a.bof = true;
    }
    return Status::Ok();
  }

  // Finds the controlling index's entry of the current record again after a change or a
  // jump by record number.
  Status find_cursor(AreaState& a) {
    if (a.cursor_valid) return Status::Ok();
    OpenIndex& ix = a.indexes[0];
    std::string key;
    index_key(ix, a.record, key);
    Status s = ix.ntx->find(key, a.recno, a.cursor);
    if (!s.ok()) return with_file(s, ix.name);
    if (!a.cursor.valid())
      return failure(FailKind::kCorrupt, "", ix.name,
                     "record " + std::to_string(a.recno) + " missing from the index");
    a.cursor_valid = true;
    return Status::Ok();
  }

  Status step_indexed(AreaState& a, bool forward) {
    OpenIndex& ix = a.indexes[0];
    if (a.eof) return forward ? Status::Ok() : end_indexed(a, false);
    Status s = find_cursor(a);
    if (!s.ok()) return s;
    s = forward ? ix.ntx->next(a.cursor) : ix.ntx->prev(a.cursor);
    if (!s.ok()) return with_file(s, ix.name);
    bool landed = false;
    s = settle(a, forward, landed);
    if (!s.ok() || landed) return s;
    if (forward) {
      set_eof(a);
      return Status::Ok();
    }
    s = end_indexed(a, true);
    a.bof = true;
    return s;
  }

  // ---- the operations, each returning its Status

  Status need_table() const { return area().table ? Status::Ok() : no_table(); }

  Status go_top(AreaState& a) {
    Status s = commit(a);
    if (!s.ok()) return s;
    a.bof = false;
    a.eof = false;
    return a.indexes.empty() ? top_physical(a) : end_indexed(a, true);
  }

  Status go_bottom(AreaState& a) {
    Status s = commit(a);
    if (!s.ok()) return s;
    a.bof = false;
    a.eof = false;
    return a.indexes.empty() ? bottom_physical(a) : end_indexed(a, false);
  }

  Status skip(AreaState& a, long n) {
    Status s = commit(a);
    if (!s.ok()) return s;
    a.bof = false;
    if (n == 0) {
      if (!a.eof) return load(a, a.recno);
      return Status::Ok();
    }
    const bool forward = n > 0;
    const unsigned long steps =
        forward ? static_cast<unsigned long>(n) : 0UL - static_cast<unsigned long>(n);
    for (unsigned long i = 0; i < steps; ++i) {
      s = a.indexes.empty() ? step_physical(a, forward) : step_indexed(a, forward);
      if (!s.ok()) return s;
      if (forward ? a.eof : a.bof) break;
    }
    return Status::Ok();
  }

  Status seek_text(AreaState& a, std::string_view text) {
    Status s = commit(a);
    if (!s.ok()) return s;
    if (a.indexes.empty()) return failure(FailKind::kNoTable, "", "", "no index to seek in");
    OpenIndex& ix = a.indexes[0];
    a.bof = false;
    a.found = false;
    bool found = false;
    s = ix.ntx->seek(text, a.cursor, found);
    if (!s.ok()) return with_file(s, ix.name);
    bool landed = false;
    s = settle(a, true, landed);
    if (!s.ok()) return s;
    if (landed) {
      NtxEntry e;
      s = ix.ntx->entry(a.cursor, e);
      if (!s.ok()) return with_file(s, ix.name);
      landed = key_begins_with(e.key, text);
    }
    if (!landed) {
      set_eof(a);
      return Status::Ok();
    }
    a.found = true;
    return Status::Ok();
  }

  Status seek_number(AreaState& a, double number) {
    Status s = commit(a);
    if (!s.ok()) return s;
    if (a.indexes.empty()) return failure(FailKind::kNoTable, "", "", "no index to seek in");
    OpenIndex& ix = a.indexes[0];
    if (!ix.expr->numeric())
      return failure(FailKind::kExpression, "", ix.name, "a number sought in a text index");
    a.bof = false;
    a.found = false;
    bool found = false;
    s = ntx_seek_number(*ix.ntx, number, a.cursor, found);
    if (!s.ok()) return with_file(s, ix.name);
    bool landed = false;
    if (found) {
      s = settle(a, true, landed);
      if (!s.ok()) return s;
    }
    if (landed) {
      NtxEntry e;
      s = ix.ntx->entry(a.cursor, e);
      if (!s.ok()) return with_file(s, ix.name);
      landed = parse_number(e.key) == number;
    }
    if (!landed) {
      set_eof(a);
      return Status::Ok();
    }
    a.found = true;
    return Status::Ok();
  }

  Status close_indexes(AreaState& a) {
    Status s = commit(a);
    if (!s.ok()) return s;
    for (OpenIndex& ix : a.indexes) {
      s = ix.ntx->sync();
      if (!s.ok()) return with_file(s, ix.name);
    }
    a.indexes.clear();
    a.keys_in_index.clear();
    a.cursor_valid = false;
    return Status::Ok();
  }

  Status close_table(AreaState& a) {
    if (!a.table) return Status::Ok();
    Status s = close_indexes(a);
    if (!s.ok()) return s;
    s = a.table->flush();
    if (!s.ok()) return s;
    a = AreaState{};
    return Status::Ok();
  }

  Status open_table(std::string_view file) {
    AreaState& a = area();
    Status s = close_table(a);
    if (!s.ok()) return s;
    // The other area may hold records of the same file not yet written.
    for (AreaState& other : areas) {
      if (!other.table) continue;
      s = commit(other);
      if (!s.ok()) return s;
      s = other.table->write_tail();
      if (!s.ok()) return s;
    }
    s = lock.acquire(folder, "open table", file);
    if (!s.ok()) return s;
    std::unique_ptr<DbfTable> table;
    s = DbfTable::open(file_system, resolve_file(folder, file), std::string(file), table);
    if (!s.ok()) return s;
    a.table = std::move(table);
    return go_top(a);
  }

  Status open_index(AreaState& a, std::string_view file, OpenIndex& out) {
    out.name = std::string(file);
    out.path = resolve_file(folder, file);
    Status s = NtxIndex::open(file_system, out.path, file, out.ntx);
    if (!s.ok()) return with_file(s, file);
    s = compile(*a.table, out.ntx->expression(), out.expr);
    if (!s.ok()) return with_file(s, file);
    const int size = out.ntx->key_size();
    const int want = out.expr->key_size();
    if (out.expr->numeric() ? (size < want || size > want + 1) : size != want)
      return failure(FailKind::kCorrupt, "", file, "key size disagrees with the table");
    return Status::Ok();
  }

  static Status compile(const DbfTable& table, std::string_view text,
                        std::shared_ptr<const KeyExpression>& out) {
    std::vector<std::size_t> offsets(table.fields().size());
    for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = table.field_offset(i);
    return KeyExpression::compile(text, table.fields(), offsets, out);
  }

  Status set_indexes(const std::vector<std::string>& files) {
    AreaState& a = area();
    Status s = close_indexes(a);
    if (!s.ok()) return s;
    if (files.size() > kMaxIndexes)
      return failure(FailKind::kOpen, "", files[kMaxIndexes], "more than 15 indexes");
    std::vector<OpenIndex> opened;
    for (const std::string& f : files) {
      OpenIndex ix;
      s = open_index(a, f, ix);
      if (!s.ok()) return s;
      opened.push_back(std::move(ix));
    }
    a.indexes = std::move(opened);
    return go_top(a);
  }

  // Every record's key for each of `exprs`, gathered as records pass: per expression one
  // run of key_size-byte keys, in the order the records came; the record numbers are
  // shared.
  struct KeyCollector {
    std::vector<const KeyExpression*> exprs;
    std::vector<int> key_sizes;
    std::vector<std::string> keys;
    std::vector<std::uint32_t> recnos;
    std::string key;

    void reserve(std::uint32_t count) {
      keys.resize(exprs.size());
      for (std::size_t i = 0; i < exprs.size(); ++i)
        keys[i].reserve(std::size_t{count} * static_cast<std::size_t>(key_sizes[i]));
      recnos.reserve(count);
    }
    void add(std::uint32_t recno, std::string_view record) {
      for (std::size_t i = 0; i < exprs.size(); ++i) {
        exprs[i]->evaluate(record, key);
        key.resize(static_cast<std::size_t>(key_sizes[i]), '\0');
        keys[i] += key;
      }
      recnos.push_back(recno);
    }
  };

  // One index to write afresh from every record.
  struct IndexBuild {
    std::string name;
    std::filesystem::path path;
    std::string expression;
    std::shared_ptr<const KeyExpression> expr;
    int key_size = 0;
  };

  // A collector for the keys of `builds`, or a failure for a build without a key.
  static Status collector_for(const std::vector<IndexBuild>& builds, KeyCollector& c) {
    for (const IndexBuild& b : builds) {
      if (b.key_size <= 0) return failure(FailKind::kExpression, "", b.name, "empty key");
      c.exprs.push_back(b.expr.get());
      c.key_sizes.push_back(b.key_size);
    }
    return Status::Ok();
  }

  // Writes each index afresh from one pass over the table, in the order given, and opens
  // those for which `open` says so, into `out` in the same order. `visit`, when given,
  // sees every record of the pass.
  Status build_all(AreaState& a, const std::vector<IndexBuild>& builds,
                   const std::function<bool(std::size_t)>& open, std::vector<OpenIndex>& out,
                   const RecordVisitor* visit = nullptr) {
    KeyCollector keys;
    Status s = collector_for(builds, keys);
    if (!s.ok()) return s;
    if (builds.empty() && visit == nullptr) return Status::Ok();
    keys.reserve(a.table->count());
    s = a.table->scan([&](std::uint32_t recno, std::string_view record) {
      keys.add(recno, record);
      if (visit != nullptr) (*visit)(recno, record);
    });
    if (!s.ok()) return s;
    return write_all(builds, keys, open, out);
  }

  // Writes each index afresh from its collected keys, in the order given, and opens those
  // for which `open` says so, into `out` in the same order.
  Status write_all(const std::vector<IndexBuild>& builds, KeyCollector& c,
                   const std::function<bool(std::size_t)>& open, std::vector<OpenIndex>& out) {
    if (builds.empty()) return Status::Ok();
    std::vector<std::string>& keys = c.keys;
    const std::vector<int>& key_sizes = c.key_sizes;
    const std::vector<std::uint32_t>& recnos = c.recnos;
    // Each index is sorted on a second thread while the one before it is written here;
    // the first, with nothing to overlap, is sorted on both.
    ntx::BuildOrder order = ntx::sort_for_build(keys[0], key_sizes[0], recnos, true);
    std::future<ntx::BuildOrder> next;
    for (std::size_t i = 0; i < builds.size(); ++i) {
      if (i > 0) order = next.get();
      if (i + 1 < builds.size()) {
        next = std::async(std::launch::async, [&keys, &key_sizes, &recnos, j = i + 1] {
          return ntx::sort_for_build(keys[j], key_sizes[j], recnos, false);
        });
      }
      Status s = write_index(builds[i], keys[i], recnos, order, open(i), out);
      if (!s.ok()) return s;
      order = ntx::BuildOrder();
      std::string().swap(keys[i]);
    }
    return Status::Ok();
  }

  // Writes one index afresh from its keys and their record numbers, and opens it into
  // `out` when asked.
  Status write_index(const IndexBuild& b, std::string_view keys,
                     std::span<const std::uint32_t> recnos, const ntx::BuildOrder& order, bool open,
                     std::vector<OpenIndex>& out) {
    Status s = ntx::write_index(*file_system, b.path, b.expression, b.key_size, b.expr->decimals(),
                                keys, recnos, order);
    if (!s.ok()) return with_file(s, b.name);
    if (!open) return Status::Ok();
    OpenIndex ix;
    ix.name = b.name;
    ix.path = b.path;
    ix.expr = b.expr;
    s = NtxIndex::open(file_system, b.path, b.name, ix.ntx);
    if (!s.ok()) return with_file(s, b.name);
    out.push_back(std::move(ix));
    return Status::Ok();
  }

  Status build_index_from_keys(std::string_view expression, std::string_view file,
                               std::string_view keys) {
    AreaState& a = area();
    Status s = close_indexes(a);
    if (!s.ok()) return s;
    IndexBuild b;
    b.name = std::string(file);
    b.path = resolve_file(folder, file);
    b.expression = std::string(expression);
    s = compile(*a.table, expression, b.expr);
    if (!s.ok()) return with_file(s, file);
    b.key_size = b.expr->key_size();
    if (b.key_size <= 0) return failure(FailKind::kExpression, "", b.name, "empty key");
    const std::uint32_t count = a.table->count();
    if (keys.size() != static_cast<std::size_t>(count) * static_cast<std::size_t>(b.key_size))
      return failure(FailKind::kExpression, "", b.name, "keys do not fit the table");
    // An index never names a record that is not on disk yet.
    s = a.table->write_tail();
    if (!s.ok()) return s;
    std::vector<std::uint32_t> recnos(count);
    std::iota(recnos.begin(), recnos.end(), std::uint32_t{1});
    std::vector<OpenIndex> opened;
    const ntx::BuildOrder order = ntx::sort_for_build(keys, b.key_size, recnos, true);
    s = write_index(b, keys, recnos, order, true, opened);
    if (!s.ok()) return s;
    a.indexes = std::move(opened);
    return go_top(a);
  }

  Status compile_builds(const AreaState& a, const std::vector<IndexSpec>& specs,
                        std::vector<IndexBuild>& builds) {
    for (const IndexSpec& wanted : specs) {
      IndexBuild b;
      b.name = wanted.file;
      b.path = resolve_file(folder, wanted.file);
      b.expression = wanted.expression;
      Status s = compile(*a.table, wanted.expression, b.expr);
      if (!s.ok()) return with_file(s, wanted.file);
      b.key_size = b.expr->key_size();
      builds.push_back(std::move(b));
    }
    return Status::Ok();
  }

  Status build_indexes(const std::vector<IndexSpec>& specs, const RecordVisitor* visit) {
    AreaState& a = area();
    Status s = close_indexes(a);
    if (!s.ok()) return s;
    std::vector<IndexBuild> builds;
    s = compile_builds(a, specs, builds);
    if (!s.ok()) return s;
    std::vector<OpenIndex> opened;
    s = build_all(
        a, builds, [&](std::size_t i) { return i + 1 == builds.size(); }, opened, visit);
    if (!s.ok()) return s;
    a.indexes = std::move(opened);
    return go_top(a);
  }

  // The field `name` of the current table, which must hold numbers.
  Status numeric_field(std::string_view name, int& index) {
    Status s = field_of(name, index);
    if (!s.ok()) return s;
    const char type = area().table->fields()[static_cast<std::size_t>(index)].type;
    if (type != 'N' && type != 'F')
      return failure(FailKind::kExpression, "", "", std::string(name) + " is not a number");
    return Status::Ok();
  }

  // Packs; the indexes are built from the kept records as they are written, without
  // reading the table back: the open ones again, or, with `fresh`, those instead (the open
  // ones closed, the last of them left open).
  Status pack(int renumber_field, const std::vector<IndexSpec>* fresh = nullptr,
              const RecordVisitor* visit = nullptr) {
    AreaState& a = area();
    std::vector<IndexBuild> builds;
    Status s = Status::Ok();
    if (fresh != nullptr) {
      s = compile_builds(a, *fresh, builds);
    } else {
      for (OpenIndex& ix : a.indexes) {
        builds.push_back(
            IndexBuild{ix.name, ix.path, ix.ntx->expression(), ix.expr, ix.ntx->key_size()});
      }
    }
    if (!s.ok()) return s;
    KeyCollector keys;
    s = collector_for(builds, keys);
    if (!s.ok()) return s;
    s = commit(a);
    if (!s.ok()) return s;
    if (fresh != nullptr) {
      s = close_indexes(a);
      if (!s.ok()) return s;
    }
    keys.reserve(a.table->count());
    const RecordVisitor kept = [&](std::uint32_t recno, std::string_view record) {
      keys.add(recno, record);
      if (visit != nullptr) (*visit)(recno, record);
    };
    s = a.table->pack(
        renumber_field >= 0 ? std::optional<std::size_t>(renumber_field) : std::nullopt, kept);
    if (!s.ok()) return s;
    // The old indexes stay open until all are rebuilt, so that a pack tried again after a
    // failure still knows what to rebuild.
    a.cursor_valid = false;
    std::vector<OpenIndex> rebuilt;
    s = write_all(
        builds, keys, [&](std::size_t i) { return fresh == nullptr || i + 1 == builds.size(); },
        rebuilt);
    if (!s.ok()) return s;
    a.indexes = std::move(rebuilt);
    a.keys_in_index.clear();
    return go_top(a);
  }

  Status zap() {
    AreaState& a = area();
    a.dirty = false;
    Status s = a.table->zap();
    if (!s.ok()) return s;
    for (OpenIndex& ix : a.indexes) {
      s = ix.ntx->clear();
      if (!s.ok()) return with_file(s, ix.name);
    }
    return go_top(a);
  }

  Status copy_to_text(std::string_view file, const std::vector<std::string>& names,
                      const std::function<bool()>& condition, TextFormat format) {
    AreaState& a = area();
    std::vector<std::size_t> offsets(a.table->fields().size());
    for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = a.table->field_offset(i);
    std::vector<ExportField> fields;
    const std::string missing = export_fields(a.table->fields(), offsets, names, fields);
    if (!missing.empty())
      return failure(FailKind::kNoField, "", a.table->display(), "no field " + missing);
    AtomicFile out(*file_system, resolve_file(folder, file), std::string(file), "copy to text");
    Status s = out.begin();
    if (!s.ok()) return s;
    s = go_top(a);
    if (!s.ok()) return s;
    std::string line;
    bool any = false;
    while (!a.eof) {
      if (!condition || condition()) {
        line.clear();
        append_export_line(a.record, fields, format, line);
        s = out.append(line);
        if (!s.ok()) return s;
        any = true;
      }
      s = skip(a, 1);
      if (!s.ok()) return s;
    }
    if (any) {
      s = out.append("\x1A");
      if (!s.ok()) return s;
    }
    s = out.commit();
    if (!s.ok() && s.kind == FailKind::kWrite && s.sys_errno != 0) s.kind = FailKind::kCreate;
    return s;
  }

  Status flush() {
    for (AreaState& a : areas) {
      Status s = commit(a);
      if (!s.ok()) return s;
      if (!a.table) continue;
      s = a.table->flush();
      if (!s.ok()) return s;
      for (OpenIndex& ix : a.indexes) {
        s = ix.ntx->sync();
        if (!s.ok()) return with_file(s, ix.name);
      }
    }
    return Status::Ok();
  }

  // The field's index in the current table, or a failure.
  Status field_of(std::string_view name, int& index) const {
    const AreaState& a = area();
    if (!a.table) return no_table();
    index = a.table->field_index(name);
    if (index < 0)
      return failure(FailKind::kNoField, "", a.table->display(), "no field " + std::string(name));
    return Status::Ok();
  }

  std::string_view field_bytes(int index) const {
    const AreaState& a = area();
    const auto i = static_cast<std::size_t>(index);
    return std::string_view(a.record).substr(a.table->field_offset(i),
                                             static_cast<std::size_t>(a.table->fields()[i].width));
  }

  // Stores `bytes` (already at the field's width) into the current record.
  void store(int index, std::string_view bytes) {
    AreaState& a = area();
    if (a.eof) return;  // nothing to change at the end-of-file position
    begin_change(a);
    std::memcpy(a.record.data() + a.table->field_offset(static_cast<std::size_t>(index)),
                bytes.data(), bytes.size());
  }
};

RecordStore::RecordStore(std::filesystem::path folder)
    : RecordStore(std::move(folder), std::make_shared<RealFileSystem>()) {}

RecordStore::RecordStore(std::filesystem::path folder, std::shared_ptr<FileSystem> files)
    : impl_(std::make_unique<Impl>()) {
  impl_->folder = std::move(folder);
  impl_->file_system = std::move(files);
}

RecordStore::~RecordStore() {
  // Nothing can be reported from here: the program closes its tables before it ends, and
  // this is the last chance to write what is pending.
  for (std::size_t i = 0; i < impl_->areas.size(); ++i) {
    Status s = impl_->close_table(impl_->areas[i]);
    (void)s;
  }
}

const std::filesystem::path& RecordStore::folder() const { return impl_->folder; }

void RecordStore::set_failure_handler(FailureHandler handler) {
  impl_->handler = handler ? std::move(handler) : [](const Status& s) { throw StoreError{s}; };
}

void RecordStore::set_hide_deleted(bool on) { impl_->hide_deleted = on; }
bool RecordStore::hide_deleted() const { return impl_->hide_deleted; }

void RecordStore::select(Area area) { impl_->current = area; }
Area RecordStore::selected() const { return impl_->current; }

void RecordStore::open_table(std::string_view file) {
  impl_->run("open table", [&] { return impl_->open_table(file); });
}

void RecordStore::create_table(std::string_view file, const std::vector<FieldInfo>& fields) {
  impl_->run("create table", [&]() -> Status {
    Status s = impl_->lock.acquire(impl_->folder, "create table", file);
    if (!s.ok()) return s;
    const std::filesystem::path path = resolve_file(impl_->folder, file);
    for (AreaState& a : impl_->areas) {
      if (a.table && a.table->path() == path) {
        s = impl_->close_table(a);
        if (!s.ok()) return s;
      }
    }
    return DbfTable::create(*impl_->file_system, path, file, fields);
  });
}

bool RecordStore::table_exists(std::string_view file) const {
  std::error_code ec;
  return std::filesystem::is_regular_file(resolve_file(impl_->folder, file), ec);
}

bool RecordStore::has_table() const { return impl_->area().table != nullptr; }

void RecordStore::close_table() {
  impl_->run("close table", [&] { return impl_->close_table(impl_->area()); });
}

void RecordStore::close_all() {
  impl_->run("close", [&]() -> Status {
    for (AreaState& a : impl_->areas) {
      Status s = impl_->close_table(a);
      if (!s.ok()) return s;
    }
    return Status::Ok();
  });
}

const std::vector<FieldInfo>& RecordStore::fields() const {
  static const std::vector<FieldInfo> kNone;
  const AreaState& a = impl_->area();
  return a.table ? a.table->fields() : kNone;
}

void RecordStore::set_indexes(const std::vector<std::string>& files) {
  impl_->run("set indexes", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->set_indexes(files) : s;
  });
}

void RecordStore::close_indexes() {
  impl_->run("close indexes", [&] { return impl_->close_indexes(impl_->area()); });
}

void RecordStore::build_index(std::string_view expression, std::string_view file) {
  impl_->run("build index", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->build_indexes({IndexSpec{std::string(expression), std::string(file)}},
                                         nullptr)
                  : s;
  });
}

void RecordStore::build_index_from_keys(std::string_view expression, std::string_view file,
                                        std::string_view keys) {
  impl_->run("build index", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->build_index_from_keys(expression, file, keys) : s;
  });
}

void RecordStore::build_indexes(const std::vector<IndexSpec>& indexes) {
  impl_->run("build index", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->build_indexes(indexes, nullptr) : s;
  });
}

void RecordStore::build_indexes(const std::vector<IndexSpec>& indexes, const RecordVisitor& visit) {
  impl_->run("build index", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->build_indexes(indexes, &visit) : s;
  });
}

std::string RecordStore::index_expression() const {
  const AreaState& a = impl_->area();
  return a.indexes.empty() ? std::string() : a.indexes[0].ntx->expression();
}

void RecordStore::go_top() {
  impl_->run("go top", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->go_top(impl_->area()) : s;
  });
}

void RecordStore::go_bottom() {
  impl_->run("go bottom", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->go_bottom(impl_->area()) : s;
  });
}

void RecordStore::skip(long n) {
  impl_->run("skip", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->skip(impl_->area(), n) : s;
  });
}

void RecordStore::go_to(std::uint32_t recno) {
  impl_->run("go to", [&]() -> Status {
    Status s = impl_->need_table();
    if (!s.ok()) return s;
    AreaState& a = impl_->area();
    s = impl_->commit(a);
    if (!s.ok()) return s;
    a.bof = false;
    a.cursor_valid = false;
    if (recno == 0 || recno > a.table->count()) {
      impl_->set_eof(a);
      return Status::Ok();
    }
    return impl_->load(a, recno);
  });
}

void RecordStore::seek(std::string_view text) {
  impl_->run("seek", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->seek_text(impl_->area(), text) : s;
  });
}

void RecordStore::seek(double number) {
  impl_->run("seek", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->seek_number(impl_->area(), number) : s;
  });
}

bool RecordStore::eof() const { return impl_->area().eof; }
bool RecordStore::bof() const { return impl_->area().bof; }
bool RecordStore::found() const { return impl_->area().found; }
std::uint32_t RecordStore::recno() const { return impl_->area().table ? impl_->area().recno : 0; }
std::uint32_t RecordStore::reccount() const {
  const AreaState& a = impl_->area();
  return a.table ? a.table->count() : 0;
}

std::string RecordStore::field(std::string_view name) const {
  int index = -1;
  impl_->run("field", [&] { return impl_->field_of(name, index); });
  return std::string(impl_->field_bytes(index));
}

double RecordStore::number(std::string_view name) const {
  int index = -1;
  impl_->run("field", [&]() -> Status {
    Status s = impl_->field_of(name, index);
    if (!s.ok()) return s;
    const char type = impl_->area().table->fields()[static_cast<std::size_t>(index)].type;
    if (type != 'N' && type != 'F')
      return failure(FailKind::kExpression, "", "", std::string(name) + " is not a number");
    return Status::Ok();
  });
  return parse_number(impl_->field_bytes(index));
}

std::string RecordStore::date(std::string_view name) const {
  int index = -1;
  impl_->run("field", [&]() -> Status {
    Status s = impl_->field_of(name, index);
    if (!s.ok()) return s;
    if (impl_->area().table->fields()[static_cast<std::size_t>(index)].type != 'D')
      return failure(FailKind::kExpression, "", "", std::string(name) + " is not a date");
    return Status::Ok();
  });
  return std::string(impl_->field_bytes(index));
}

bool RecordStore::deleted() const {
  const AreaState& a = impl_->area();
  return !a.eof && !a.record.empty() && a.record[0] == '*';
}

std::string_view RecordStore::record_bytes() const { return impl_->area().record; }

std::size_t RecordStore::record_length() const {
  const AreaState& a = impl_->area();
  return a.table ? a.table->record_length() : 0;
}

std::size_t RecordStore::field_offset(std::string_view name) const {
  int index = -1;
  impl_->run("field", [&] { return impl_->field_of(name, index); });
  return impl_->area().table->field_offset(static_cast<std::size_t>(index));
}

std::string RecordStore::evaluate(const KeyExpression& expr) const {
  return expr.evaluate(impl_->area().record);
}

std::shared_ptr<const KeyExpression> RecordStore::compile(std::string_view expression) {
  std::shared_ptr<const KeyExpression> out;
  impl_->run("compile", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? Impl::compile(*impl_->area().table, expression, out) : s;
  });
  return out;
}

void RecordStore::append_blank() {
  impl_->run("append", [&]() -> Status {
    Status s = impl_->need_table();
    if (!s.ok()) return s;
    AreaState& a = impl_->area();
    s = impl_->commit(a);
    if (!s.ok()) return s;
    const std::uint32_t recno = a.table->count() + 1;
    std::string blank(a.table->record_length(), ' ');
    s = a.table->write(recno, blank.data());
    if (!s.ok()) return s;
    a.record = std::move(blank);
    a.recno = recno;
    a.eof = false;
    a.bof = false;
    a.cursor_valid = false;
    // The new record is in no index yet: the commit inserts its keys.
    a.keys_in_index.assign(a.indexes.size(), std::nullopt);
    a.dirty = true;
    return impl_->commit(a);
  });
}

void RecordStore::append_records(std::string_view bytes, std::uint32_t n) {
  std::uint32_t done = 0;  // kept across tries: a record once written is not written again
  impl_->run("append", [&]() -> Status {
    Status s = impl_->need_table();
    if (!s.ok()) return s;
    AreaState& a = impl_->area();
    const std::size_t len = a.table->record_length();
    if (bytes.size() != static_cast<std::size_t>(n) * len)
      return failure(FailKind::kWrite, "", a.table->display(), "records of another length");
    // Finishes the current record's change, or the keys of a record written before a
    // failed index update.
    s = impl_->commit(a);
    if (!s.ok()) return s;
    while (done < n) {
      const std::string_view rec = bytes.substr(done * len, len);
      const std::uint32_t recno = a.table->count() + 1;
      s = a.table->write(recno, rec.data());
      if (!s.ok()) return s;
      ++done;
      if (a.indexes.empty()) continue;
      a.record.assign(rec);
      a.recno = recno;
      a.eof = false;
      a.cursor_valid = false;
      a.keys_in_index.assign(a.indexes.size(), std::nullopt);
      a.dirty = true;
      s = impl_->commit(a);
      if (!s.ok()) return s;
    }
    if (n == 0) return Status::Ok();
    a.record.assign(bytes.substr((n - 1) * static_cast<std::size_t>(len), len));
    a.recno = a.table->count();
    a.eof = false;
    a.bof = false;
    a.cursor_valid = false;
    return Status::Ok();
  });
}

void RecordStore::replace(std::string_view name, std::string_view text) {
  int index = -1;
  impl_->run("replace", [&] { return impl_->field_of(name, index); });
  const auto width = static_cast<std::size_t>(
      impl_->area().table->fields()[static_cast<std::size_t>(index)].width);
  std::string bytes(text.substr(0, width));
  bytes.resize(width, ' ');
  impl_->store(index, bytes);
}

void RecordStore::replace(std::string_view name, double number) {
  int index = -1;
  impl_->run("replace", [&]() -> Status {
    Status s = impl_->field_of(name, index);
    if (!s.ok()) return s;
    const char type = impl_->area().table->fields()[static_cast<std::size_t>(index)].type;
    if (type != 'N' && type != 'F')
      return failure(FailKind::kExpression, "", "", std::string(name) + " is not a number");
    return Status::Ok();
  });
  const FieldInfo& f = impl_->area().table->fields()[static_cast<std::size_t>(index)];
  // Whole numbers, link numbers above all, are written without the general formatting:
  // the text is the same.
  if (number >= 0 && number <= 4294967295.0 && std::floor(number) == number) {
    std::string text;
    format_whole_number(static_cast<std::uint32_t>(number), f.width, f.decimals, text);
    impl_->store(index, text);
    return;
  }
  impl_->store(index, format_number(number, f.width, f.decimals));
}

void RecordStore::replace_date(std::string_view name, std::string_view yyyymmdd) {
  int index = -1;
  impl_->run("replace", [&]() -> Status {
    Status s = impl_->field_of(name, index);
    if (!s.ok()) return s;
    const FieldInfo& f = impl_->area().table->fields()[static_cast<std::size_t>(index)];
    if (f.type != 'D')
      return failure(FailKind::kExpression, "", "", std::string(name) + " is not a date");
    const bool blank = yyyymmdd.find_first_not_of(' ') == std::string_view::npos;
    const bool digits =
        yyyymmdd.size() == 8 && yyyymmdd.find_first_not_of("0123456789") == std::string_view::npos;
    if (!blank && !digits)
      return failure(FailKind::kExpression, "", "", "date " + std::string(yyyymmdd));
    return Status::Ok();
  });
  const auto width = static_cast<std::size_t>(
      impl_->area().table->fields()[static_cast<std::size_t>(index)].width);
  std::string bytes(yyyymmdd.find_first_not_of(' ') == std::string_view::npos ? "" : yyyymmdd);
  bytes.resize(width, ' ');
  impl_->store(index, bytes);
}

void RecordStore::mark_deleted() {
  impl_->run("delete", [&] { return impl_->need_table(); });
  AreaState& a = impl_->area();
  if (a.eof) return;
  impl_->begin_change(a);
  a.record[0] = '*';
}

void RecordStore::pack() {
  impl_->run("pack", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->pack(-1) : s;
  });
}

void RecordStore::pack(std::string_view renumber_field) {
  impl_->run("pack", [&]() -> Status {
    int index = -1;
    Status s = impl_->numeric_field(renumber_field, index);
    return s.ok() ? impl_->pack(index) : s;
  });
}

void RecordStore::pack(std::string_view renumber_field, const std::vector<IndexSpec>& indexes,
                       const RecordVisitor& visit) {
  impl_->run("pack", [&]() -> Status {
    int index = -1;
    Status s = impl_->numeric_field(renumber_field, index);
    return s.ok() ? impl_->pack(index, &indexes, &visit) : s;
  });
}

void RecordStore::zap() {
  impl_->run("zap", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->zap() : s;
  });
}

void RecordStore::flush() {
  impl_->run("flush", [&] { return impl_->flush(); });
}

void RecordStore::copy_to_text(std::string_view file, const std::vector<std::string>& field_names,
                               const std::function<bool()>& condition, TextFormat format) {
  impl_->run("copy to text", [&]() -> Status {
    Status s = impl_->need_table();
    return s.ok() ? impl_->copy_to_text(file, field_names, condition, format) : s;
  });
}

}  // namespace kd
