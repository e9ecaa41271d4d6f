/*
 * Keeps one work area's record pointer, current record and pending change in step with its table
 * and open indexes. Every movement first calls commit(), which writes the changed record and
 * trades each index's old key for the new one; keys_in_index_ and dirty_ record how far that got,
 * so a failed commit can be called again. Movement runs in record order without indexes and in the
 * first index's order with them, passing over deleted records while the store's setting is on. The
 * cursor into the controlling index is trusted only while cursor_valid_ is set; find_cursor looks
 * the entry up again by key and record number otherwise.
 */
#include "platform/record_store/work_area.h"

#include <algorithm>
#include <utility>

#include "platform/record_store/number_text.h"

namespace kd {
namespace {

bool key_begins_with(std::string_view key, std::string_view text) {
  // Compares only the shorter length: seeking "SMI" matches the key "SMITH   ", and seeking "ABC"
  // matches a key "AB".
  const std::size_t n = std::min(key.size(), text.size());
  return key.compare(0, n, text.substr(0, n)) == 0;
}

Status no_index() { return failure(FailKind::kNoTable, "", "", "no index to seek in"); }

}  // namespace

Status compile_for(const DbfTable& table, std::string_view text,
                   std::shared_ptr<const KeyExpression>& out) {
  std::vector<std::size_t> offsets(table.fields().size());
  // Each field's byte offset within the record, as the expression compiler needs them.
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = table.field_offset(i);
  return KeyExpression::compile(text, table.fields(), offsets, out);
}

Status open_index(std::shared_ptr<FileSystem> files, const DbfTable& table,
                  const std::filesystem::path& path, std::string_view name, OpenIndex& out) {
  out.name = std::string(name);
  out.path = path;
  Status s = NtxIndex::open(std::move(files), out.path, name, out.ntx);
  if (!s.ok()) return with_file(s, name);
  s = compile_for(table, out.ntx->expression(), out.expr);
  if (!s.ok()) return with_file(s, name);
  const int size = out.ntx->key_size();
  const int want = out.expr->key_size();
  // A numeric key may be one byte longer than the expression's: with 10 wanted, a file stating 10
  // or 11 is accepted; text keys must be equal.
  if (out.expr->numeric() ? (size < want || size > want + 1) : size != want) {
    return failure(FailKind::kCorrupt, "", name, "key size disagrees with the table");
  }
  return Status::Ok();
}

void WorkArea::index_key(const OpenIndex& ix, std::string_view bytes, std::string& key) {
  ix.expr->evaluate(bytes, key);
  // Pads with NUL bytes or cuts back to the file's key size, so the key has the length of the
  // index's entries.
  key.resize(static_cast<std::size_t>(ix.ntx->key_size()), '\0');
}

// ---- the current record

void WorkArea::blank_record() { record.assign(table ? table->record_length() : 0, ' '); }

void WorkArea::set_eof() {
  // Example: 40 records put the pointer on 41; with no table, 1.
  recno = (table ? table->count() : 0) + 1;
  eof = true;
  cursor_valid_ = false;
  blank_record();
}

Status WorkArea::load(std::uint32_t number) {
  // On a failed read `record` may be overwritten while recno and eof keep their old values.
  record.resize(table->record_length());
  Status s = table->read(number, record.data());
  if (!s.ok()) return s;
  recno = number;
  eof = false;
  return Status::Ok();
}

// Deleted records carry '*' in their first byte; they are hidden only while the setting is on.
bool WorkArea::hidden() const { return *hide_deleted_ && !record.empty() && record[0] == '*'; }

void WorkArea::begin_change() {
  // Only the first call before a commit takes the keys, so a later call while dirty cannot replace
  // the keys the indexes hold with keys of changed bytes.
  if (dirty_) return;
  keys_in_index_.assign(indexes.size(), std::nullopt);
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    std::string key;
    index_key(indexes[i], record, key);
    keys_in_index_[i] = std::move(key);
  }
  dirty_ = true;
}

Status WorkArea::commit() {
  // Nothing pending, or no table to write to: only the flag is cleared.
  if (!dirty_ || !table) {
    dirty_ = false;
    return Status::Ok();
  }
  Status s = table->write(recno, record.data());
  if (!s.ok()) return s;
  // An index never names a record that is not on disk yet.
  if (!indexes.empty()) {
    s = table->write_tail();
    if (!s.ok()) return s;
  }
  std::string key;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    OpenIndex& ix = indexes[i];
    index_key(ix, record, key);
    std::optional<std::string>& held = keys_in_index_[i];
    // An unchanged key leaves that index alone.
    if (held && *held == key) continue;
    // The controlling index's entry moves, so the cursor must be found again.
    if (i == 0) cursor_valid_ = false;
    if (held) {
      s = ix.ntx->remove(NtxEntry{*held, recno});
      if (!s.ok()) return with_file(s, ix.name);
      // Cleared right after the removal, so a retry after a failed insert does not remove the
      // entry a second time.
      held.reset();
    }
    s = ix.ntx->insert(NtxEntry{key, recno});
    if (!s.ok()) return with_file(s, ix.name);
    // dirty_ stays set until every index is done; a retry skips each index whose held key already
    // equals the new one.
    held = key;
  }
  dirty_ = false;
  return Status::Ok();
}

Status WorkArea::append_blank(bool through) {
  Status s = commit();
  if (!s.ok()) return s;
  std::string blank(table->record_length(), ' ');
  s = through ? table->append_through(blank.data())
              : table->write(table->count() + 1, blank.data());
  if (!s.ok()) return s;
  record = std::move(blank);
  // The appended record is the last, so its number is the table's count.
  recno = table->count();
  eof = false;
  bof = false;
  cursor_valid_ = false;
  // The new record is in no index yet: the commit inserts its keys (and writes the record,
  // which a record appended through needs only with indexes open).
  keys_in_index_.assign(indexes.size(), std::nullopt);
  dirty_ = !through || !indexes.empty();
  return commit();
}

Status WorkArea::append_records(std::string_view bytes, std::uint32_t n, std::uint32_t& done) {
  const std::size_t len = table->record_length();
  // Example: n = 3 with records 50 bytes long needs exactly 150 bytes.
  if (bytes.size() != static_cast<std::size_t>(n) * len) {
    return failure(FailKind::kWrite, "", table->display(), "records of another length");
  }
  // Finishes the current record's change, or the keys of a record written before a failed
  // index update.
  Status s = commit();
  if (!s.ok()) return s;
  while (done < n) {
    const std::string_view rec = bytes.substr(done * len, len);
    // Each record goes after the current last one.
    const std::uint32_t number = table->count() + 1;
    s = table->write(number, rec.data());
    if (!s.ok()) return s;
    ++done;
    // Without indexes a record needs no key and is not made current until the loop ends.
    if (indexes.empty()) continue;
    record.assign(rec);
    recno = number;
    eof = false;
    cursor_valid_ = false;
    // A new record: no key is held, so its commit only inserts.
    keys_in_index_.assign(indexes.size(), std::nullopt);
    dirty_ = true;
    s = commit();
    if (!s.ok()) return s;
  }
  // With n = 0 the area is left as it was.
  if (n == 0) return Status::Ok();
  // The last record appended becomes the current one.
  record.assign(bytes.substr((n - 1) * static_cast<std::size_t>(len), len));
  recno = table->count();
  eof = false;
  bof = false;
  cursor_valid_ = false;
  return Status::Ok();
}

void WorkArea::indexes_replaced(std::vector<OpenIndex> fresh) {
  indexes = std::move(fresh);
  keys_in_index_.clear();
  cursor_valid_ = false;
}

// ---- movement in record order

Status WorkArea::visible_from(std::uint32_t first, bool forward, bool& landed) {
  landed = false;
  // The `r >= 1` test ends a backward walk after record 1; a `first` of 0 or past the count visits
  // nothing.
  for (std::uint32_t r = first; r >= 1 && r <= table->count(); forward ? ++r : --r) {
    Status s = load(r);
    if (!s.ok()) return s;
    if (!hidden()) {
      landed = true;
      return Status::Ok();
    }
  }
  return Status::Ok();
}

Status WorkArea::end_physical(bool top) {
  bool landed = false;
  // An empty table visits nothing and ends at the end-of-file position.
  Status s = visible_from(top ? 1 : table->count(), top, landed);
  if (!s.ok()) return s;
  if (!landed) {
    set_eof();
    // Nothing visible at all: both eof and bof are set.
    bof = true;
  }
  return Status::Ok();
}

Status WorkArea::step_physical(bool forward) {
  // At the end-of-file position a forward step stays put; a backward step goes to the last visible
  // record.
  if (eof) return forward ? Status::Ok() : end_physical(false);
  bool landed = false;
  Status s = visible_from(forward ? recno + 1 : recno - 1, forward, landed);
  if (!s.ok() || landed) return s;
  return ran_out(forward);
}

// ---- movement in index order

// Loads the record under the controlling index's cursor, passing over hidden records in
// the direction given. An invalid cursor leaves `landed` false.
Status WorkArea::settle(bool forward, bool& landed) {
  OpenIndex& ix = indexes[0];
  landed = false;
  NtxEntry e;
  while (cursor_.valid()) {
    Status s = ix.ntx->entry(cursor_, e);
    if (!s.ok()) return with_file(s, ix.name);
    // An entry naming record 0 or a record past the count is reported as corruption, not loaded.
    if (e.recno == 0 || e.recno > table->count()) {
      return failure(FailKind::kCorrupt, "", ix.name,
                     "entry for record " + std::to_string(e.recno) + " beyond the table");
    }
    s = load(e.recno);
    if (!s.ok()) return s;
    if (!hidden()) {
      landed = true;
      // The cursor now stands at the entry of the record just loaded.
      cursor_valid_ = true;
      return Status::Ok();
    }
    s = forward ? ix.ntx->next(cursor_) : ix.ntx->prev(cursor_);
    if (!s.ok()) return with_file(s, ix.name);
  }
  return Status::Ok();
}

// The first (or last) visible record in the controlling index's order.
Status WorkArea::end_indexed(bool top) {
  OpenIndex& ix = indexes[0];
  Status s = top ? ix.ntx->first(cursor_) : ix.ntx->last(cursor_);
  if (!s.ok()) return with_file(s, ix.name);
  bool landed = false;
  s = settle(top, landed);
  if (!s.ok()) return s;
  if (!landed) {
    set_eof();
    bof = true;
  }
  return Status::Ok();
}

// Finds the controlling index's entry of the current record again after a change or a
// jump by record number.
Status WorkArea::find_cursor() {
  if (cursor_valid_) return Status::Ok();
  OpenIndex& ix = indexes[0];
  std::string key;
  index_key(ix, record, key);
  // The record number tells apart entries with the same key.
  Status s = ix.ntx->find(key, recno, cursor_);
  if (!s.ok()) return with_file(s, ix.name);
  if (!cursor_.valid()) {
    return failure(FailKind::kCorrupt, "", ix.name,
                   "record " + std::to_string(recno) + " missing from the index");
  }
  cursor_valid_ = true;
  return Status::Ok();
}

Status WorkArea::step_indexed(bool forward) {
  OpenIndex& ix = indexes[0];
  // As in record order: forward stays at the end, backward goes to the last visible record.
  if (eof) return forward ? Status::Ok() : end_indexed(false);
  Status s = find_cursor();
  if (!s.ok()) return s;
  s = forward ? ix.ntx->next(cursor_) : ix.ntx->prev(cursor_);
  if (!s.ok()) return with_file(s, ix.name);
  bool landed = false;
  s = settle(forward, landed);
  if (!s.ok() || landed) return s;
  return ran_out(forward);
}

Status WorkArea::ran_out(bool forward) {
  if (forward) {
    set_eof();
    return Status::Ok();
  }
  Status s = indexes.empty() ? end_physical(true) : end_indexed(true);
  // Set after moving to the first record, so the flag holds whether or not a record was found.
  bof = true;
  return s;
}

// ---- the movements

Status WorkArea::go_end(bool top) {
  Status s = commit();
  if (!s.ok()) return s;
  bof = false;
  eof = false;
  return indexes.empty() ? end_physical(top) : end_indexed(top);
}

Status WorkArea::skip(long n) {
  Status s = commit();
  if (!s.ok()) return s;
  bof = false;
  if (n == 0) {
    // A zero skip reads the current record again from disk.
    if (!eof) return load(recno);
    return Status::Ok();
  }
  const bool forward = n > 0;
  const unsigned long steps =
      forward ? static_cast<unsigned long>(n) : 0UL - static_cast<unsigned long>(n);
  for (unsigned long i = 0; i < steps; ++i) {
    s = indexes.empty() ? step_physical(forward) : step_indexed(forward);
    if (!s.ok()) return s;
    // Stops at a boundary: skip(5) with two records left ends at the end-of-file position after
    // three steps.
    if (forward ? eof : bof) break;
  }
  return Status::Ok();
}

Status WorkArea::go_to(std::uint32_t number) {
  Status s = commit();
  if (!s.ok()) return s;
  bof = false;
  // A jump by number leaves the cursor behind; the next indexed step finds it again by key.
  cursor_valid_ = false;
  if (number == 0 || number > table->count()) {
    set_eof();
    return Status::Ok();
  }
  return load(number);
}

Status WorkArea::seek(std::string_view text) {
  Status s = commit();
  if (!s.ok()) return s;
  if (indexes.empty()) return no_index();
  OpenIndex& ix = indexes[0];
  bof = false;
  // Cleared before the search, so a failed seek leaves `found` false.
  found = false;
  bool in_index = false;
  s = ix.ntx->seek(text, cursor_, in_index);
  if (!s.ok()) return with_file(s, ix.name);
  return land_on_match(in_index,
                       [text](std::string_view key) { return key_begins_with(key, text); });
}

Status WorkArea::seek(double number) {
  Status s = commit();
  if (!s.ok()) return s;
  if (indexes.empty()) return no_index();
  OpenIndex& ix = indexes[0];
  // A number sought in a text index is refused.
  if (!ix.expr->numeric()) {
    return failure(FailKind::kExpression, "", ix.name, "a number sought in a text index");
  }
  bof = false;
  found = false;
  bool in_index = false;
  s = ntx_seek_number(*ix.ntx, number, cursor_, in_index);
  if (!s.ok()) return with_file(s, ix.name);
  // A match is a key whose parsed number equals the one sought.
  return land_on_match(in_index,
                       [number](std::string_view key) { return parse_number(key) == number; });
}

Status WorkArea::land_on_match(bool in_index,
                               const std::function<bool(std::string_view key)>& matches) {
  OpenIndex& ix = indexes[0];
  bool landed = false;
  // Without a matching entry at the cursor there is none further on either: the entries
  // after it have greater keys.
  if (in_index) {
    // Passing hidden records may carry the cursor onto later entries whose keys no longer match;
    // the check below covers that.
    Status s = settle(true, landed);
    if (!s.ok()) return s;
  }
  if (landed) {
    NtxEntry e;
    Status s = ix.ntx->entry(cursor_, e);
    if (!s.ok()) return with_file(s, ix.name);
    landed = matches(e.key);
  }
  if (!landed) {
    set_eof();
    return Status::Ok();
  }
  found = true;
  return Status::Ok();
}

// ---- closing

Status WorkArea::close_indexes() {
  Status s = commit();
  if (!s.ok()) return s;
  for (OpenIndex& ix : indexes) {
    s = ix.ntx->sync();
    if (!s.ok()) return with_file(s, ix.name);
  }
  // Drops the indexes and the keys held for them, and the cursor with them.
  indexes_replaced({});
  return Status::Ok();
}

Status WorkArea::close_table() {
  if (!table) return Status::Ok();
  // Indexes first, so a pending change reaches both the table and its indexes before the table is
  // flushed.
  Status s = close_indexes();
  if (!s.ok()) return s;
  s = table->flush();
  if (!s.ok()) return s;
  *this = WorkArea(*hide_deleted_);
  return Status::Ok();
}

Status WorkArea::flush() {
  Status s = commit();
  if (!s.ok()) return s;
  if (!table) return Status::Ok();
  s = table->flush();
  if (!s.ok()) return s;
  for (OpenIndex& ix : indexes) {
    s = ix.ntx->sync();
    if (!s.ok()) return with_file(s, ix.name);
  }
  return Status::Ok();
}

}  // namespace kd
