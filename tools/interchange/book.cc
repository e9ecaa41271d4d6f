#include "tools/interchange/book.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "data/link_number.h"
#include "data/rebuild.h"
#include "data/tables.h"
#include "platform/record_store/atomic_file.h"
#include "platform/record_store/dbf_table.h"
#include "platform/record_store/file_io.h"
#include "platform/record_store/file_names.h"
#include "platform/terminal/backend.h"
#include "platform/terminal/date.h"
#include "screen/session.h"
#include "tools/interchange/signals_held.h"
#include "tools/kdtool_headless.h"

namespace kd::interchange {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

void check(const Status& st) {
  if (!st.ok()) throw StoreError{st};
}

// The header of the table open at `fd` as its file holds it, up to where the records
// begin (descriptors, reserved bytes and a writer's padding after the field list
// included).
std::string header_in_file(int fd, std::string_view display) {
  std::string header(32, '\0');
  check(read_at(fd, header.data(), header.size(), 0, "import", display));
  const std::size_t length = static_cast<unsigned char>(header[8]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(header[9])) << 8;
  header.resize(std::max<std::size_t>(length, header.size()));
  check(read_at(fd, header.data() + 32, header.size() - 32, 32, "import", display));
  DbfLayout layout;
  check(parse_dbf_header(header, display, layout));
  return header;
}

// Records laid out as the table stores them: live, each known field at its width.
class RecordLayout {
 public:
  explicit RecordLayout(const std::vector<FieldInfo>& fields) : fields_(fields) {
    for (const FieldInfo& f : fields) known_.push_back(field_named(f.name));
  }

  void append(const Values& v, std::uint32_t common, std::string& out) const {
    out += ' ';
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const auto width = static_cast<std::size_t>(fields_[i].width);
      const std::size_t at = out.size();
      if (known_[i] == kCommon) {
        out += stored_number_text(common, fields_[i]);
      } else if (known_[i]) {
        out += std::string_view(v[*known_[i]]).substr(0, width);
      }
      out.resize(at + width, ' ');
    }
  }

 private:
  std::vector<FieldInfo> fields_;
  std::vector<std::optional<Field>> known_;
};

}  // namespace

std::string today() {
  SystemTime clock;
  return date_to_dbf(clock.now().date);
}

Book::Book(std::filesystem::path folder, bool reading_only)
    : folder_(std::move(folder)), store_(folder_) {
  store_.set_failure_handler([](const Status& st) { throw StoreError{st}; });
  store_.set_reading_only(reading_only);
}

Book::~Book() = default;

bool Book::has_address_table() const { return store_.table_exists(kAddressTable); }

const std::vector<FieldInfo>& Book::fields() {
  if (!has_address_table()) return default_address_fields();
  open_address_table();
  return fields_;
}

void Book::open_address_table() {
  if (open_) return;
  store_.set_hide_deleted(true);
  store_.select(Area::kB);
  store_.open_table(kAddressTable);
  fields_ = store_.fields();
  offsets_ = {};
  slots_.clear();
  for (const FieldInfo& f : fields_) {
    if (const auto known = field_named(f.name)) {
      offsets_[*known] = store_.field_offset(f.name);
      slots_.push_back({*known, offsets_[*known], static_cast<std::size_t>(f.width)});
    }
  }
  open_ = true;
}

Values Book::values_of(std::string_view record) const {
  Values v;
  read_values(record, v);
  return v;
}

void Book::read_values(std::string_view record, Values& v) const {
  for (const Slot& slot : slots_) {
    std::string_view bytes = record.substr(slot.offset, slot.width);
    if (slot.field == kCommon) {
      const auto first = bytes.find_first_not_of(' ');
      bytes = first == std::string_view::npos ? std::string_view() : bytes.substr(first);
    }
    v[slot.field].assign(trimmed(bytes));
  }
}

void Book::each_by_company(const std::function<void(const Values&)>& visit) {
  if (!has_address_table()) return;
  open_address_table();
  store_.select(Area::kB);
  store_.set_indexes({std::string(kCompanyIndex)});
  std::string expression;
  for (char c : store_.index_expression()) {
    if (c != ' ') expression += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  company_order_by_name_ = expression == kCompanyKey;
  Values v;
  for (store_.go_top(); !store_.eof(); store_.skip(1)) {
    read_values(store_.record_bytes(), v);
    visit(v);
  }
  store_.close_indexes();
}

void Book::each_raw(Offsets& offsets,
                    const std::function<void(std::uint32_t, std::string_view)>& visit) {
  if (!has_address_table()) return;
  open_address_table();
  offsets = offsets_;
  store_.select(Area::kB);
  store_.close_indexes();
  for (store_.go_top(); !store_.eof(); store_.skip(1)) visit(store_.recno(), store_.record_bytes());
}

std::size_t Book::add(const RecordSource& source) {
  // Everything from here to the end of the rebuild is one change of the book: it is
  // written beside, and only the rename below makes it the book.
  const SignalsHeld held;
  const std::filesystem::path target = resolve_file(folder_, kAddressTable);
  // A folder made for the new table goes again when the addition is given up.
  struct MadeFolder {
    std::filesystem::path path;
    bool made = false;
    bool kept = false;
    ~MadeFolder() {
      std::error_code ec;
      if (made && !kept) std::filesystem::remove(path, ec);
    }
  } made_folder{folder_};
  AtomicFile file(store_.files(), target, std::string(kAddressTable), "import");
  bool begun = false;
  std::optional<RecordLayout> layout;
  std::uint32_t count = 0;
  std::uint32_t common = 0;
  std::string block;

  // Begins the new table with the old one's header, changed only in its date (and, at the
  // end, its count) as a pack changes it, so that what another program wrote there
  // stays, and with its records as they are, marked ones included (the rebuild removes
  // those). A new table gets the header of an empty one.
  auto begin = [&] {
    std::error_code ec;
    made_folder.made = std::filesystem::create_directories(folder_, ec);
    const bool existed = has_address_table();
    layout.emplace(existed ? this->fields() : default_address_fields());
    std::string header;
    FileHandle old;
    std::size_t record_length = 0;
    if (existed) {
      store_.select(Area::kB);
      store_.close_indexes();
      count = store_.reccount();
      record_length = store_.record_length();
      if (count > 0) {
        store_.go_to(count);
        common = static_cast<std::uint32_t>(store_.number("COMMON"));
      }
      int write_refused = 0;
      if (const int err = store_.files().open(target, old, write_refused); err != 0) {
        throw StoreError{sys_failure(FailKind::kOpen, "import", kAddressTable, err)};
      }
      header = header_in_file(old.get(), kAddressTable);
    } else {
      check(new_dbf_header(default_address_fields(), kAddressTable, header));
    }
    stamp_dbf_date(header);
    check(file.begin());
    begun = true;
    check(file.append(header));
    const std::uint64_t old_bytes = std::uint64_t{count} * record_length;
    for (std::uint64_t at = 0; at < old_bytes; at += block.size()) {
      block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, old_bytes - at)));
      check(read_at(old.get(), block.data(), block.size(), header.size() + at, "import",
                    kAddressTable));
      check(file.append(block));
    }
    block.clear();
  };

  // Numbered as the new-name form does: the record before's link number plus one.
  std::size_t added = 0;
  source([&](const Values& v) {
    if (!begun) begin();
    layout->append(v, ++common, block);
    ++count;
    ++added;
    if (block.size() >= kBlockBytes) {
      check(file.append(block));
      block.clear();
    }
  });
  if (!begun) return 0;
  std::string header_count(8, '\0');
  set_dbf_header_count(header_count, count);
  check(file.write_at_offset(4, std::string_view(header_count).substr(4)));
  block += '\x1A';
  check(file.append(block));
  store_.close_all();
  open_ = false;
  store_.set_change_mark();  // cleared by the rebuild's end
  check(file.commit());
  made_folder.kept = true;
  std::string().swap(block);  // the rebuild needs the room

  // The new table is the book now; until the rebuild below ends, its indexes and keyword
  // table lag behind it (a crash here is mended by 'kdtool reindex').
  create_missing_tables(store_);
  HeadlessTerminal headless;
  Session session(headless.term, store_);
  store_.set_hide_deleted(true);
  store_.select(Area::kA);
  store_.open_table(kKeywordTable);
  store_.select(Area::kB);
  store_.open_table(kAddressTable);
  after_delete_rebuild(session);
  store_.close_all();
  return added;
}

}  // namespace kd::interchange
