#include "data/folder_check.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "data/keyword_rule.h"
#include "data/link_number.h"
#include "data/tables.h"
#include "platform/record_store/change_mark.h"
#include "platform/record_store/key_expression.h"
#include "platform/record_store/ntx_index.h"
#include "platform/record_store/temporaries.h"
#include "platform/terminal/cp437.h"
#include "screen/scroll_pad.h"

namespace kd {
namespace {

// "1 record", "2 records": a count with its noun.
std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Problems of one kind in one file: the first few in detail, the rest counted.
class Findings {
 public:
  Findings(FolderCheck& out, std::string file, std::string summary)
      : out_(out), file_(std::move(file)), summary_(std::move(summary)) {}
  Findings(const Findings&) = delete;
  Findings& operator=(const Findings&) = delete;
  ~Findings() {
    if (count_ > kDetailed) {
      out_.problems.push_back(file_ + ": " + std::to_string(count_ - kDetailed) + " more " +
                              summary_);
    }
  }
  void add(const std::string& detail) {
    if (++count_ <= kDetailed) out_.problems.push_back(file_ + ": " + detail);
  }

 private:
  static constexpr std::uint64_t kDetailed = 5;
  FolderCheck& out_;
  std::string file_;
  std::string summary_;
  std::uint64_t count_ = 0;
};

// Bytes of a field or key in a message: quoted, trailing blanks removed, each byte as its
// code page 437 glyph, so that no control or escape sequence from a file reaches a terminal.
std::string shown(std::string_view bytes) {
  const std::size_t end = bytes.find_last_not_of(' ');
  return "\"" + cp437_to_utf8(bytes.substr(0, end == std::string_view::npos ? 0 : end + 1)) + '"';
}

// Expressions are compared as the index header is read: without regard to case and
// blanks.
std::string normal_expression(std::string_view e) {
  std::string out;
  for (char c : e) {
    if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The value of a numeric key, whichever padding the writer used.
double key_number(std::string_view key) {
  std::string text;
  for (char c : key) {
    if (c != ' ' && c != '\0') text += c;
  }
  return std::strtod(text.c_str(), nullptr);
}

// The file of that name in `folder`, matched without regard to case.
std::optional<std::filesystem::path> find_in_folder(const std::filesystem::path& folder,
                                                    std::string_view name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string candidate = entry.path().filename().string();
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        })) {
      return entry.path();
    }
  }
  return std::nullopt;
}

void check_address_records(RecordStore& db, FolderCheck& out) {
  const std::string file(kAddressTable);
  Findings marked(out, file, "records marked deleted");
  Findings links(out, file, "records whose COMMON is not their record number");
  for (std::uint32_t r = 1; r <= out.records; ++r) {
    db.go_to(r);
    if (db.deleted()) marked.add("record " + std::to_string(r) + " is marked deleted");
    const double common = db.number("COMMON");
    if (common != static_cast<double>(r)) {
      links.add("record " + std::to_string(r) + " has COMMON " + shown(db.field("COMMON")));
    }
  }
}

// The declared width of a field of the current area's table (0 when it has none).
int field_width(const RecordStore& db, std::string_view name) {
  const FieldInfo* f = find_field(db.fields(), name);
  return f == nullptr ? 0 : f->width;
}

void check_keyword_table(RecordStore& db, FolderCheck& out) {
  const std::string file(kKeywordTable);
  db.select(Area::kA);
  const int keyword_width = field_width(db, "KEYWORD");
  const int name_width = field_width(db, "NAME");
  Findings wrong(out, file, "entries that differ from what the address table gives");
  std::uint32_t expected = 0;
  for (std::uint32_t r = 1; r <= out.records; ++r) {
    db.select(Area::kB);
    db.go_to(r);
    if (db.deleted() || !has_present_keyword(db)) continue;
    const AddressNames names = read_address_names(db);
    db.select(Area::kA);
    for (const KeywordEntry& e : keyword_entries(names)) {
      ++expected;
      if (expected > out.keyword_entries) continue;
      db.go_to(expected);
      const std::string keyword = PAD(e.keyword, keyword_width);
      const std::string name = PAD(e.name, name_width);
      if (db.deleted() || db.number("COMMON") != e.common || db.field("KEYWORD") != keyword ||
          db.field("NAME") != name) {
        wrong.add("entry " + std::to_string(expected) + " is " + shown(db.field("COMMON")) + " " +
                  shown(db.field("KEYWORD")) + " " + shown(db.field("NAME")) +
                  (db.deleted() ? " (marked deleted)" : "") + ", expected " +
                  std::to_string(static_cast<long long>(e.common)) + " " + shown(keyword) + " " +
                  shown(name));
      }
    }
  }
  if (expected != out.keyword_entries) {
    out.problems.push_back(file + ": " + std::to_string(out.keyword_entries) +
                           " entries, the address table gives " + std::to_string(expected));
  }
}

// One index file of the table in `area` against that table's records: every record
// (marked ones included) once, with the key its record gives, in ascending order of key
// bytes and then record number.
void check_index(RecordStore& db, Area area, std::string_view file_name,
                 const std::vector<std::string_view>& expressions, FolderCheck& out) {
  const std::string file(file_name);
  auto problem = [&](const std::string& what) { out.problems.push_back(file + ": " + what); };
  const auto path = find_in_folder(db.folder(), file_name);
  if (!path) {
    problem("missing");
    return;
  }
  std::error_code ec;
  if (std::filesystem::is_symlink(*path, ec)) {
    problem("is a symbolic link: read through it, but never written through");
  }
  std::unique_ptr<NtxIndex> index;
  if (Status st = NtxIndex::open(*path, file_name, index); !st.ok()) {
    problem(st.message());
    return;
  }
  const std::string stored = normal_expression(index->expression());
  if (std::none_of(expressions.begin(), expressions.end(),
                   [&](std::string_view e) { return normal_expression(e) == stored; })) {
    problem("built on " + shown(index->expression()) + ", expected \"" +
            std::string(expressions.front()) + "\"");
    return;
  }
  const bool numeric = stored == normal_expression(kLinkKey);

  // The key of every record, by record number, in one block.
  db.select(area);
  const std::uint32_t count = db.reccount();
  const auto expr = db.compile(index->expression());
  const auto key_size = static_cast<std::size_t>(index->key_size());
  const auto model_size = static_cast<std::size_t>(expr->key_size());
  // A numeric key may carry one byte more than the field's width (a trailing NUL).
  if (key_size != model_size && !(numeric && key_size == model_size + 1)) {
    problem("key size " + std::to_string(key_size) + ", but the table's records give keys of " +
            std::to_string(model_size));
    return;
  }
  std::string keys;
  keys.reserve(key_size * count);
  for (std::uint32_t r = 1; r <= count; ++r) {
    db.go_to(r);
    std::string key = db.evaluate(*expr);
    key.resize(key_size, '\0');
    keys += key;
  }
  auto record_key = [&](std::uint32_t r) {
    return std::string_view(keys).substr((r - 1) * key_size, key_size);
  };
  auto same_key = [&](std::string_view stored_key, std::string_view model) {
    return numeric ? key_number(stored_key) == key_number(model) : stored_key == model;
  };

  Findings wrong(out, file, "entries out of line with the table");
  std::vector<bool> seen(static_cast<std::size_t>(count) + 1, false);
  std::uint64_t entries = 0;
  std::uint32_t covered = 0;
  NtxEntry previous;
  NtxCursor cur;
  Status st = index->first(cur);
  while (st.ok() && cur.valid()) {
    NtxEntry e;
    st = index->entry(cur, e);
    if (!st.ok()) break;
    ++entries;
    const std::string at =
        "entry " + std::to_string(entries) + " (record " + std::to_string(e.recno) + ")";
    if (e.recno < 1 || e.recno > count) {
      wrong.add(at + " names no record of the table");
    } else {
      if (seen[e.recno]) {
        wrong.add(at + ": the record has an earlier entry too");
      } else {
        seen[e.recno] = true;
        ++covered;
      }
      if (!same_key(e.key, record_key(e.recno))) {
        wrong.add(at + ": key " + shown(e.key) + ", the record gives " +
                  shown(record_key(e.recno)));
      }
    }
    if (entries > 1 &&
        (numeric ? key_number(e.key) < key_number(previous.key) : e.key < previous.key)) {
      wrong.add(at + " stands before a smaller key");
    } else if (entries > 1 && same_key(e.key, previous.key) && e.recno <= previous.recno) {
      wrong.add(at + " stands after record " + std::to_string(previous.recno) + " of the same key");
    }
    previous = std::move(e);
    if (entries > static_cast<std::uint64_t>(count) + 1) break;  // more entries than records
    st = index->next(cur);
  }
  if (!st.ok()) {
    problem(st.message());
    return;
  }
  if (entries != count || covered != count) {
    problem((entries > count ? "more than " + counted(count, "entry", "entries")
                             : counted(entries, "entry", "entries")) +
            " for " + counted(count, "record", "records") +
            (covered != count
                 ? ", " + counted(count - covered, "record", "records") + " without one"
                 : std::string()));
  }
}

// The change mark and the store's temporaries: what a change or a rebuild that was cut
// off leaves behind. Nothing is removed: the check changes nothing.
void check_leftovers(RecordStore& store, FolderCheck& out) {
  if (store.change_marked()) {
    out.problems.push_back(std::string(kChangeMarkFile) +
                           ": a change was cut off before the indexes and the keyword table "
                           "were brought in line with it; starting Kardolin or `kdtool "
                           "reindex` repairs it");
  }
  for (const StoreTemporary& t : find_store_temporaries(store.folder())) {
    out.problems.push_back(
        cp437_to_utf8(t.name) + ": a temporary file of " + std::to_string(t.size) + " bytes " +
        (t.live ? std::string("that a running program is writing")
                : std::string("left by a rebuild that was cut off; starting Kardolin or "
                              "`kdtool reindex` removes it")));
  }
}

// What keeps the program from opening a table it can read here: a name that is a
// symbolic link, a file that cannot be written.
void check_writable(const RecordStore& db, std::string_view file, FolderCheck& out) {
  const auto path = find_in_folder(db.folder(), file);
  if (!path) return;
  std::error_code ec;
  if (std::filesystem::is_symlink(*path, ec)) {
    out.problems.push_back(std::string(file) +
                           ": is a symbolic link: the program will not open it");
  } else if (::access(path->c_str(), W_OK) != 0) {
    out.problems.push_back(std::string(file) + ": cannot be written (errno " +
                           std::to_string(errno) + "): the program will not open it");
  }
}

// The header's record count against the records the file holds: records past the count
// are kept (the next write counts them); a count past the records names records that
// are not there.
void check_count(const RecordStore& db, std::string_view file, FolderCheck& out) {
  if (db.stated_count() == db.reccount()) return;
  out.problems.push_back(std::string(file) + ": the header counts " +
                         std::to_string(db.stated_count()) + " records, the file holds " +
                         std::to_string(db.reccount()));
}

}  // namespace

FolderCheck check_folder(RecordStore& store) {
  FolderCheck out;
  store.set_remove_stale_temporaries(false);
  check_leftovers(store, out);
  store.set_hide_deleted(false);
  store.select(Area::kA);
  store.open_table(kKeywordTable);
  out.keyword_entries = store.reccount();
  check_writable(store, kKeywordTable, out);
  check_count(store, kKeywordTable, out);
  store.select(Area::kB);
  store.open_table(kAddressTable);
  out.records = store.reccount();
  check_writable(store, kAddressTable, out);
  check_count(store, kAddressTable, out);

  check_address_records(store, out);
  check_index(store, Area::kB, kFirstNameIndex, {kFirstNameKey}, out);
  check_index(store, Area::kB, kLastNameIndex, {kLastNameKey}, out);
  check_index(store, Area::kB, kCompanyIndex, {kCompanyKey, kCompanyOnlyKey}, out);
  check_index(store, Area::kB, kLinkIndex, {kLinkKey}, out);
  check_keyword_table(store, out);
  check_index(store, Area::kA, kKeywordIndex, {kKeywordKey}, out);
  store.select(Area::kB);
  return out;
}

}  // namespace kd
