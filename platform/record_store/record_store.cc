#include "platform/record_store/record_store.h"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/record_store/change_mark.h"
#include "platform/record_store/dbf_table.h"
#include "platform/record_store/file_names.h"
#include "platform/record_store/file_system.h"
#include "platform/record_store/folder_lock.h"
#include "platform/record_store/index_builder.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/number_text.h"
#include "platform/record_store/temporaries.h"
#include "platform/record_store/text_export.h"
#include "platform/record_store/work_area.h"

// The store's public face: the two work areas and the current one, the folder and its
// lock, the hide-deleted setting, and the failure handler that every operation reports
// to. Each operation checks what it is given and hands the work to the part that does it:
// the work area (work_area.h) for the record pointer, movement and changes to records,
// the index builder (index_builder.h) for building index files, the table (dbf_table.h,
// dbf_pack.cc) for packing and zapping its file, copy to text (text_export.h), the change
// mark (change_mark.h) before every change to a table, and the clean-up of stale
// temporaries (temporaries.h) when the folder is taken.
namespace kd {
namespace {

Status no_table() { return failure(FailKind::kNoTable, "", "", "no table in this work area"); }

}  // namespace

struct RecordStore::Impl {
  std::filesystem::path folder;
  std::shared_ptr<FileSystem> file_system;  // outlives the tables and indexes below
  FailureHandler handler = [](const Status& s) { throw StoreError{s}; };
  FolderLock lock;
  bool hide_deleted = false;
  bool reading_only = false;
  std::array<WorkArea, 2> areas{WorkArea(hide_deleted), WorkArea(hide_deleted)};
  Area current = Area::kA;
  std::unique_ptr<ChangeMark> mark;  // on file_system, in folder
  bool remove_stale = true;
  bool write_through = false;

  WorkArea& area() { return areas[static_cast<std::size_t>(current)]; }
  const WorkArea& area() const { return areas[static_cast<std::size_t>(current)]; }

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
  // Runs an operation on the current area, which must hold a table.
  template <class F>
  void run_on_table(std::string_view operation, F&& op) {
    run(operation, [&]() -> Status { return area().table ? op(area()) : no_table(); });
  }

  // Takes the folder's lock; the first time, the temporaries of writers that are gone
  // are removed.
  Status take_folder(std::string_view operation, std::string_view file) {
    const bool had = lock.held();
    Status s = lock.acquire(folder, operation, file);
    if (s.ok() && !had && remove_stale) remove_stale_temporaries(*file_system, folder);
    return s;
  }

  // Before a table byte may change: the mark on disk.
  Status mark_change() {
    Status s = mark->set();
    if (s.ok()) mark->touch();
    return s;
  }

  // ---- tables and indexes

  Status open_table(std::string_view file) {
    WorkArea& a = area();
    Status s = a.close_table();
    if (!s.ok()) return s;
    // The other area may hold records of the same file not yet written.
    for (WorkArea& other : areas) {
      if (!other.table) continue;
      s = other.commit();
      if (!s.ok()) return s;
      s = other.table->write_tail();
      if (!s.ok()) return s;
    }
    s = take_folder("open table", file);
    if (!s.ok()) return s;
    std::unique_ptr<DbfTable> table;
    s = DbfTable::open(file_system, resolve_file(folder, file), std::string(file), table,
                       reading_only);
    if (!s.ok()) return s;
    a.table = std::move(table);
    return a.go_top();
  }

  Status set_indexes(WorkArea& a, const std::vector<std::string>& files) {
    Status s = a.close_indexes();
    if (!s.ok()) return s;
    if (files.size() > kMaxIndexes) {
      return failure(FailKind::kOpen, "", files[kMaxIndexes], "more than 15 indexes");
    }
    std::vector<OpenIndex> opened;
    for (const std::string& f : files) {
      OpenIndex ix;
      s = open_index(file_system, *a.table, resolve_file(folder, f), f, ix);
      if (!s.ok()) return s;
      opened.push_back(std::move(ix));
    }
    a.indexes = std::move(opened);
    return a.go_top();
  }

  // Builds `specs` from one pass over the table, the last left open.
  Status build_indexes(WorkArea& a, const std::vector<IndexSpec>& specs,
                       const RecordVisitor& visit) {
    Status s = a.close_indexes();
    if (!s.ok()) return s;
    std::vector<IndexBuild> builds;
    s = plan_builds(folder, *a.table, specs, builds);
    if (!s.ok()) return s;
    const std::size_t count = builds.size();
    IndexBuilder builder(file_system, std::move(builds));
    s = builder.check();
    if (!s.ok()) return s;
    std::vector<OpenIndex> opened;
    if (count > 0 || visit) {
      builder.reserve(a.table->count());
      s = a.table->scan([&](std::uint32_t recno, std::string_view record) {
        builder.add(recno, record);
        if (visit) visit(recno, record);
      });
      if (!s.ok()) return s;
      s = builder.write([&](std::size_t i) { return i + 1 == count; }, opened);
      if (!s.ok()) return s;
    }
    a.indexes_replaced(std::move(opened));
    return a.go_top();
  }

  Status build_index_from_keys(WorkArea& a, std::string_view expression, std::string_view file,
                               std::string_view keys) {
    Status s = a.close_indexes();
    if (!s.ok()) return s;
    std::vector<IndexBuild> builds;
    s = plan_builds(folder, *a.table, {IndexSpec{std::string(expression), std::string(file)}},
                    builds);
    if (!s.ok()) return s;
    s = IndexBuilder::check_keys(builds[0], keys, a.table->count());
    if (!s.ok()) return s;
    // An index never names a record that is not on disk yet.
    s = a.table->write_tail();
    if (!s.ok()) return s;
    std::vector<OpenIndex> opened;
    s = IndexBuilder::write_from_keys(file_system, builds[0], keys, a.table->count(), opened);
    if (!s.ok()) return s;
    a.indexes_replaced(std::move(opened));
    return a.go_top();
  }

  // ---- pack and zap

  // Packs; the indexes are built from the kept records as they are written, without
  // reading the table back: the open ones again, or those the options give instead (the
  // open ones closed, the last of them left open).
  Status pack(WorkArea& a, std::optional<std::size_t> renumber, const PackOptions& options) {
    std::vector<IndexBuild> builds;
    if (options.indexes) {
      Status s = plan_builds(folder, *a.table, *options.indexes, builds);
      if (!s.ok()) return s;
    } else {
      builds = rebuilds_of(a.indexes);
    }
    const bool fresh = options.indexes.has_value();
    const std::size_t count = builds.size();
    IndexBuilder builder(file_system, std::move(builds));
    Status s = builder.check();
    if (!s.ok()) return s;
    s = a.commit();
    if (!s.ok()) return s;
    if (fresh) {
      s = a.close_indexes();
      if (!s.ok()) return s;
    }
    builder.reserve(a.table->count());
    s = a.table->pack(renumber, [&](std::uint32_t recno, std::string_view record) {
      builder.add(recno, record);
      if (options.visit) options.visit(recno, record);
    });
    if (!s.ok()) return s;
    // The old indexes stay open until all are rebuilt, so that a pack tried again after a
    // failure still knows what to rebuild.
    a.table_replaced();
    std::vector<OpenIndex> rebuilt;
    s = builder.write([&](std::size_t i) { return !fresh || i + 1 == count; }, rebuilt);
    if (!s.ok()) return s;
    a.indexes_replaced(std::move(rebuilt));
    return a.go_top();
  }

  // The last record leaves the open indexes, then the table; the area ends at the
  // end-of-file position. Tried again after a failure, it removes what is left to remove.
  Status remove_last(WorkArea& a) {
    Status s = a.commit();
    if (!s.ok()) return s;
    const std::uint32_t last = a.table->count();
    if (last == 0) return Status::Ok();
    std::string record(a.table->record_length(), ' ');
    s = a.table->read(last, record.data());
    if (!s.ok()) return s;
    std::string key;
    for (OpenIndex& ix : a.indexes) {
      WorkArea::index_key(ix, record, key);
      s = ix.ntx->remove({key, last});
      if (!s.ok()) return with_file(s, ix.name);
    }
    s = a.table->drop_last();
    if (!s.ok()) return s;
    a.table_replaced();
    a.set_eof();
    return Status::Ok();
  }

  Status zap(WorkArea& a) {
    a.drop_change();
    Status s = a.table->zap();
    if (!s.ok()) return s;
    for (OpenIndex& ix : a.indexes) {
      s = ix.ntx->clear();
      if (!s.ok()) return with_file(s, ix.name);
    }
    return a.go_top();
  }

  // ---- fields of the current record

  // The field's index in the current table, or a failure.
  Status field_of(std::string_view name, int& index) const {
    const WorkArea& a = area();
    if (!a.table) return no_table();
    index = a.table->field_index(name);
    if (index < 0) {
      return failure(FailKind::kNoField, "", a.table->display(), "no field " + std::string(name));
    }
    return Status::Ok();
  }

  // The field, which must be of one of `types`.
  Status typed_field(std::string_view name, std::string_view types, std::string_view what,
                     int& index) const {
    Status s = field_of(name, index);
    if (!s.ok()) return s;
    const char type = field_info(index).type;
    if (types.find(type) == std::string_view::npos) {
      return failure(FailKind::kExpression, "", "",
                     std::string(name) + " is not a " + std::string(what));
    }
    return Status::Ok();
  }

  const FieldInfo& field_info(int index) const {
    return area().table->fields()[static_cast<std::size_t>(index)];
  }

  std::string_view field_bytes(int index) const {
    const WorkArea& a = area();
    const auto i = static_cast<std::size_t>(index);
    return std::string_view(a.record).substr(a.table->field_offset(i),
                                             static_cast<std::size_t>(field_info(index).width));
  }

  // Stores `bytes` (already at the field's width) into the current record; written
  // through when the setting asks.
  void store(int index, std::string_view bytes) {
    if (area().eof) return;  // nothing to change at the end-of-file position
    run("replace", [&] { return mark_change(); });
    WorkArea& a = area();
    a.begin_change();
    std::memcpy(a.record.data() + a.table->field_offset(static_cast<std::size_t>(index)),
                bytes.data(), bytes.size());
    write_through_now();
  }

  // With the write-through setting on: the current record's change written and synced.
  void write_through_now() {
    if (!write_through) return;
    run("write", [&]() -> Status {
      Status s = area().commit();
      return s.ok() ? area().table->flush() : s;
    });
  }
};

RecordStore::RecordStore(std::filesystem::path folder)
    : RecordStore(std::move(folder), std::make_shared<RealFileSystem>()) {}

RecordStore::RecordStore(std::filesystem::path folder, std::shared_ptr<FileSystem> files)
    : impl_(std::make_unique<Impl>()) {
  impl_->folder = std::move(folder);
  impl_->file_system = std::move(files);
  impl_->mark = std::make_unique<ChangeMark>(*impl_->file_system, impl_->folder);
}

RecordStore::~RecordStore() {
  // Nothing can be reported from here: the program closes its tables before it ends, and
  // this is the last chance to write what is pending.
  for (WorkArea& a : impl_->areas) {
    Status s = a.close_table();
    (void)s;
  }
  impl_->mark->drop_if_untouched();
}

const std::filesystem::path& RecordStore::folder() const { return impl_->folder; }

FileSystem& RecordStore::files() { return *impl_->file_system; }

void RecordStore::set_failure_handler(FailureHandler handler) {
  impl_->handler = handler ? std::move(handler) : [](const Status& s) { throw StoreError{s}; };
}

void RecordStore::set_remove_stale_temporaries(bool on) { impl_->remove_stale = on; }
void RecordStore::set_reading_only(bool on) { impl_->reading_only = on; }

void RecordStore::set_hide_deleted(bool on) { impl_->hide_deleted = on; }
bool RecordStore::hide_deleted() const { return impl_->hide_deleted; }

void RecordStore::select(Area area) { impl_->current = area; }
Area RecordStore::selected() const { return impl_->current; }

// ---- work areas and tables

void RecordStore::open_table(std::string_view file) {
  impl_->run("open table", [&] { return impl_->open_table(file); });
}

void RecordStore::create_table(std::string_view file, const std::vector<FieldInfo>& fields) {
  impl_->run("create table", [&]() -> Status {
    Status s = impl_->take_folder("create table", file);
    if (!s.ok()) return s;
    const std::filesystem::path path = resolve_file(impl_->folder, file);
    for (WorkArea& a : impl_->areas) {
      if (a.table && a.table->path() == path) {
        s = a.close_table();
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
  impl_->run("close table", [&] { return impl_->area().close_table(); });
}

void RecordStore::close_all() {
  impl_->run("close", [&]() -> Status {
    for (WorkArea& a : impl_->areas) {
      Status s = a.close_table();
      if (!s.ok()) return s;
    }
    return Status::Ok();
  });
}

const std::vector<FieldInfo>& RecordStore::fields() const {
  static const std::vector<FieldInfo> kNone;
  const WorkArea& a = impl_->area();
  return a.table ? a.table->fields() : kNone;
}

// ---- indexes

void RecordStore::set_indexes(const std::vector<std::string>& files) {
  impl_->run_on_table("set indexes", [&](WorkArea& a) { return impl_->set_indexes(a, files); });
}

void RecordStore::close_indexes() {
  impl_->run("close indexes", [&] { return impl_->area().close_indexes(); });
}

void RecordStore::build_index(std::string_view expression, std::string_view file) {
  build_indexes({IndexSpec{std::string(expression), std::string(file)}});
}

void RecordStore::build_indexes(const std::vector<IndexSpec>& indexes, const RecordVisitor& visit) {
  impl_->run_on_table("build index",
                      [&](WorkArea& a) { return impl_->build_indexes(a, indexes, visit); });
}

void RecordStore::build_index_from_keys(std::string_view expression, std::string_view file,
                                        std::string_view keys) {
  impl_->run_on_table("build index", [&](WorkArea& a) {
    return impl_->build_index_from_keys(a, expression, file, keys);
  });
}

std::string RecordStore::index_expression() const {
  const WorkArea& a = impl_->area();
  return a.indexes.empty() ? std::string() : a.indexes[0].ntx->expression();
}

// ---- movement

void RecordStore::go_top() {
  impl_->run_on_table("go top", [](WorkArea& a) { return a.go_top(); });
}

void RecordStore::go_bottom() {
  impl_->run_on_table("go bottom", [](WorkArea& a) { return a.go_bottom(); });
}

void RecordStore::skip(long n) {
  impl_->run_on_table("skip", [n](WorkArea& a) { return a.skip(n); });
}

void RecordStore::go_to(std::uint32_t recno) {
  impl_->run_on_table("go to", [recno](WorkArea& a) { return a.go_to(recno); });
}

void RecordStore::seek(std::string_view text) {
  impl_->run_on_table("seek", [text](WorkArea& a) { return a.seek(text); });
}

void RecordStore::seek(double number) {
  impl_->run_on_table("seek", [number](WorkArea& a) { return a.seek(number); });
}

bool RecordStore::eof() const { return impl_->area().eof; }
bool RecordStore::bof() const { return impl_->area().bof; }
bool RecordStore::found() const { return impl_->area().found; }
std::uint32_t RecordStore::recno() const { return impl_->area().table ? impl_->area().recno : 0; }
std::uint32_t RecordStore::reccount() const {
  const WorkArea& a = impl_->area();
  return a.table ? a.table->count() : 0;
}

// ---- fields of the current record

std::string RecordStore::field(std::string_view name) const {
  int index = -1;
  impl_->run("field", [&] { return impl_->field_of(name, index); });
  return std::string(impl_->field_bytes(index));
}

double RecordStore::number(std::string_view name) const {
  int index = -1;
  impl_->run("field", [&] { return impl_->typed_field(name, "NF", "number", index); });
  return parse_number(impl_->field_bytes(index));
}

std::string RecordStore::date(std::string_view name) const {
  int index = -1;
  impl_->run("field", [&] { return impl_->typed_field(name, "D", "date", index); });
  return std::string(impl_->field_bytes(index));
}

bool RecordStore::deleted() const {
  const WorkArea& a = impl_->area();
  return !a.eof && !a.record.empty() && a.record[0] == '*';
}

std::string_view RecordStore::record_bytes() const { return impl_->area().record; }

std::size_t RecordStore::record_length() const {
  const WorkArea& a = impl_->area();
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
  impl_->run_on_table("compile",
                      [&](WorkArea& a) { return compile_for(*a.table, expression, out); });
  return out;
}

// ---- changes

void RecordStore::append_blank() {
  impl_->run_on_table("append", [&](WorkArea& a) {
    Status s = impl_->mark_change();
    return s.ok() ? a.append_blank() : s;
  });
}

void RecordStore::append_records(std::string_view bytes, std::uint32_t n) {
  std::uint32_t done = 0;  // kept across tries: a record once written is not written again
  impl_->run_on_table("append", [&](WorkArea& a) {
    Status s = impl_->mark_change();
    return s.ok() ? a.append_records(bytes, n, done) : s;
  });
}

void RecordStore::append_blank_through() {
  std::optional<std::uint32_t> count;  // before the append: a try after it only commits
  impl_->run_on_table("append", [&](WorkArea& a) {
    if (!count) count = a.table->count();
    if (a.table->count() != *count) return a.commit();
    Status s = a.commit();
    if (!s.ok()) return s;
    s = impl_->mark->set(*count + 1);
    if (!s.ok()) return s;
    s = a.append_blank(true);
    // Only a record that reached the disk counts as a change under the mark.
    if (a.table->count() != *count) impl_->mark->touch();
    return s;
  });
}

void RecordStore::set_write_through(bool on) { impl_->write_through = on; }

void RecordStore::replace(std::string_view name, std::string_view text) {
  int index = -1;
  impl_->run("replace", [&] { return impl_->field_of(name, index); });
  const auto width = static_cast<std::size_t>(impl_->field_info(index).width);
  std::string bytes(text.substr(0, width));
  bytes.resize(width, ' ');
  impl_->store(index, bytes);
}

void RecordStore::replace(std::string_view name, double number) {
  int index = -1;
  impl_->run("replace", [&] { return impl_->typed_field(name, "NF", "number", index); });
  const FieldInfo& f = impl_->field_info(index);
  impl_->store(index, format_number(number, f.width, f.decimals));
}

void RecordStore::replace_date(std::string_view name, std::string_view yyyymmdd) {
  int index = -1;
  impl_->run("replace", [&]() -> Status {
    Status s = impl_->typed_field(name, "D", "date", index);
    if (!s.ok()) return s;
    const bool blank = yyyymmdd.find_first_not_of(' ') == std::string_view::npos;
    const bool digits =
        yyyymmdd.size() == 8 && yyyymmdd.find_first_not_of("0123456789") == std::string_view::npos;
    if (!blank && !digits) {
      return failure(FailKind::kExpression, "", "", "date " + std::string(yyyymmdd));
    }
    return Status::Ok();
  });
  const auto width = static_cast<std::size_t>(impl_->field_info(index).width);
  std::string bytes(yyyymmdd.find_first_not_of(' ') == std::string_view::npos ? "" : yyyymmdd);
  bytes.resize(width, ' ');
  impl_->store(index, bytes);
}

void RecordStore::mark_deleted() {
  impl_->run_on_table("delete",
                      [&](WorkArea& a) { return a.eof ? Status::Ok() : impl_->mark_change(); });
  WorkArea& a = impl_->area();
  if (a.eof) return;
  a.begin_change();
  a.record[0] = '*';
  impl_->write_through_now();
}

void RecordStore::pack(const PackOptions& options) {
  impl_->run("pack", [&]() -> Status {
    std::optional<std::size_t> renumber;
    if (!options.renumber_field.empty()) {
      int index = -1;
      Status s = impl_->typed_field(options.renumber_field, "NF", "number", index);
      if (!s.ok()) return s;
      renumber = static_cast<std::size_t>(index);
    } else if (!impl_->area().table) {
      return no_table();
    }
    Status s = impl_->mark_change();
    if (!s.ok()) return s;
    return impl_->pack(impl_->area(), renumber, options);
  });
}

void RecordStore::remove_last_record() {
  impl_->run_on_table("remove last record", [&](WorkArea& a) {
    Status s = impl_->mark_change();
    return s.ok() ? impl_->remove_last(a) : s;
  });
}

std::uint32_t RecordStore::stated_count() const {
  const WorkArea& a = impl_->area();
  return a.table ? a.table->stated_count() : 0;
}

void RecordStore::zap() {
  impl_->run_on_table("zap", [&](WorkArea& a) {
    Status s = impl_->mark_change();
    return s.ok() ? impl_->zap(a) : s;
  });
}

void RecordStore::flush() {
  impl_->run("flush", [&]() -> Status {
    for (WorkArea& a : impl_->areas) {
      Status s = a.flush();
      if (!s.ok()) return s;
    }
    return Status::Ok();
  });
}

// ---- the change mark

bool RecordStore::change_marked() const { return impl_->mark->present(); }

std::uint32_t RecordStore::change_mark_new_record() const { return impl_->mark->new_record(); }

void RecordStore::set_change_mark() {
  impl_->run("set change mark", [&] { return impl_->mark_change(); });
}

void RecordStore::clear_change_mark() {
  flush();
  impl_->run("clear change mark", [&] { return impl_->mark->clear(); });
}

// ---- export

void RecordStore::copy_to_text(std::string_view file, const std::vector<std::string>& field_names,
                               const std::function<bool()>& condition, TextFormat format) {
  impl_->run_on_table("copy to text", [&](WorkArea& a) {
    return kd::copy_to_text(a, *impl_->file_system, resolve_file(impl_->folder, file), file,
                            field_names, condition, format);
  });
}

}  // namespace kd
