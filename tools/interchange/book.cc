#include "tools/interchange/book.h"

#include <cctype>
#include <cstring>
#include <system_error>

#include "data/link_number.h"
#include "data/rebuild.h"
#include "data/tables.h"
#include "platform/record_store/atomic_file.h"
#include "platform/record_store/file_names.h"
#include "platform/terminal/backend.h"
#include "platform/terminal/date.h"
#include "screen/session.h"
#include "tools/interchange/signals_held.h"
#include "tools/kdtool_headless.h"

namespace kd::interchange {
namespace {

void put_u16(std::string& out, std::size_t at, std::size_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put_u32(std::string& out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A DBF header for `fields` and `count` records, dated `yyyymmdd` (byte layout:
// version, date, count, header length, record length, the code page 437 mark at 29,
// one 32-byte descriptor per field, 0x0D).
std::string dbf_header(const std::vector<FieldInfo>& fields, std::uint32_t count,
                       std::string_view yyyymmdd) {
  const std::size_t header_length = 32 + 32 * fields.size() + 1;
  std::size_t record_length = 1;
  for (const FieldInfo& f : fields) record_length += static_cast<std::size_t>(f.width);
  std::string h(header_length, '\0');
  h[0] = 0x03;
  h[1] = static_cast<char>(std::stoi(std::string(yyyymmdd.substr(0, 4))) - 1900);
  h[2] = static_cast<char>(std::stoi(std::string(yyyymmdd.substr(4, 2))));
  h[3] = static_cast<char>(std::stoi(std::string(yyyymmdd.substr(6, 2))));
  put_u32(h, 4, count);
  put_u16(h, 8, header_length);
  put_u16(h, 10, record_length);
  h[29] = 0x01;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t at = 32 + 32 * i;
    const FieldInfo& f = fields[i];
    std::memcpy(&h[at], f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    h[at + 11] = f.type;
    h[at + 16] = static_cast<char>(f.width);
    h[at + 17] = static_cast<char>(f.decimals);
  }
  h[header_length - 1] = 0x0D;
  return h;
}

// One record laid out as the table stores it: live, each known field at its width.
std::string record_bytes_of(const Values& v, const std::vector<FieldInfo>& fields,
                            std::uint32_t common) {
  std::string out = " ";
  for (const FieldInfo& f : fields) {
    const auto width = static_cast<std::size_t>(f.width);
    const auto known = field_named(f.name);
    std::string text;
    if (known == kCommon) {
      text = stored_number_text(common, f);
    } else if (known) {
      text = v[*known];
    }
    text.resize(width, ' ');
    out += text;
  }
  return out;
}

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
  for (const Slot& slot : slots_) {
    std::string_view bytes = record.substr(slot.offset, slot.width);
    if (slot.field == kCommon) {
      const auto first = bytes.find_first_not_of(' ');
      bytes = first == std::string_view::npos ? std::string_view() : bytes.substr(first);
    }
    v[slot.field] = std::string(trimmed(bytes));
  }
  return v;
}

void Book::each(const std::function<void(std::uint32_t, const Values&)>& visit) {
  if (!has_address_table()) return;
  open_address_table();
  store_.select(Area::kB);
  store_.close_indexes();
  for (store_.go_top(); !store_.eof(); store_.skip(1)) {
    visit(store_.recno(), values_of(store_.record_bytes()));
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
  for (store_.go_top(); !store_.eof(); store_.skip(1)) visit(values_of(store_.record_bytes()));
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

void Book::add(const std::vector<Values>& records) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  const bool existed = has_address_table();
  const std::vector<FieldInfo> fields = existed ? this->fields() : default_address_fields();
  const std::string date = today();
  const std::filesystem::path target = resolve_file(folder_, kAddressTable);
  AtomicFile file(store_.files(), target, std::string(kAddressTable), "import");
  auto check = [](Status st) {
    if (!st.ok()) throw StoreError{st};
  };

  std::uint32_t old_count = 0;
  double last_common = 0;
  if (existed) {
    store_.select(Area::kB);
    store_.close_indexes();
    old_count = store_.reccount();
    if (old_count > 0) {
      store_.go_to(old_count);
      last_common = store_.number("COMMON");
    }
  }
  const auto total = static_cast<std::uint32_t>(old_count + records.size());

  // Everything from here to the end of the rebuild is one change of the book: it is
  // written beside, and only the rename below makes it the book.
  const SignalsHeld held;
  check(file.begin());
  check(file.append(dbf_header(fields, total, date)));
  std::string block;
  for (std::uint32_t r = 1; r <= old_count; ++r) {
    store_.go_to(r);
    block.append(store_.record_bytes());
    if (block.size() >= (1u << 20)) {
      check(file.append(block));
      block.clear();
    }
  }
  // Numbered and dated as the new-name form does: the record before's link number plus
  // one; the date the mapping gave (the card's revision, else today).
  auto common = static_cast<std::uint32_t>(last_common);
  for (const Values& v : records) {
    block += record_bytes_of(v, fields, ++common);
    if (block.size() >= (1u << 20)) {
      check(file.append(block));
      block.clear();
    }
  }
  block += '\x1A';
  check(file.append(block));
  store_.close_all();
  open_ = false;
  store_.set_change_mark();  // cleared by the rebuild's end
  check(file.commit());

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
}

}  // namespace kd::interchange
