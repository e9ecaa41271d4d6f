#include "platform/record_store/dbf_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/record_store/atomic_file.h"

// DBF layout (all integers little-endian):
//
//   header, 32 bytes
//     0   u8   version: 0x03 written; 0x83 (memo file beside) and the other known
//              variants read, and kept as read
//     1   u8x3 date of last update: year - 1900 (some writers year % 100), month, day
//     4   u32  record count, marked records included
//     8   u16  header length: 32 + 32 x fields + 1 (records start here, even when a
//              writer left padding after the terminator)
//     10  u16  record length: 1 + sum of field widths
//     12  20   reserved, zeros; byte 29 = 0x01 (code page 437) in a new table
//   field descriptors, 32 bytes each from offset 32
//     0   11   name, ASCII, NUL-padded
//     11  1    type: C N D L read and written; M and others carried through
//     16  u8   width
//     17  u8   decimals
//   0x0D after the last descriptor
//   records: deletion byte (' ' live, '*' marked), then the fields at their widths
//   0x1A after the last record
namespace kd {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr char kTerminator = 0x0D;
constexpr char kEndMark = kDbfEndMark;
constexpr std::size_t kWindowBytes = 64 * 1024;
// The write-behind tail goes out when it reaches this size.
constexpr std::size_t kTailBytes = 1024 * 1024;

std::uint32_t get_u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t get_u32(std::string_view b, std::size_t at) {
  return get_u16(b, at) | get_u16(b, at + 2) << 16;
}

void put_u16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put_u32(std::string& b, std::size_t at, std::uint32_t v) {
  put_u16(b, at, v & 0xFFFF);
  put_u16(b, at + 2, v >> 16);
}

bool known_version(unsigned char v) {
  switch (v) {
    case 0x02:
    case 0x03:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0xCB:
    case 0xE5:
    case 0xF5:
    case 0xFB:
      return true;
    default:
      return false;
  }
}

Status corrupt(std::string_view display, std::string_view detail) {
  return failure(FailKind::kCorrupt, "open table", display, detail);
}

bool valid_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Status parse_dbf_header(std::string_view bytes, std::string_view display, DbfLayout& out) {
  out = DbfLayout{};
  if (bytes.size() < kHeaderSize) return corrupt(display, "header cut short");
  if (!known_version(static_cast<unsigned char>(bytes[0]))) return corrupt(display, "not a table");
  out.header_count = get_u32(bytes, 4);
  out.header_length = get_u16(bytes, 8);
  out.record_length = get_u16(bytes, 10);
  if (out.header_length < kHeaderSize + kDescriptorSize + 1)
    return corrupt(display, "header length too small");
  if (bytes.size() < out.header_length) return corrupt(display, "header cut short");
  std::size_t at = kHeaderSize;
  std::size_t sum = 1;
  for (;;) {
    if (at >= out.header_length) return corrupt(display, "no end of field list");
    if (bytes[at] == kTerminator) break;
    if (at + kDescriptorSize + 1 > out.header_length)
      return corrupt(display, "header length disagrees with fields");
    const std::string_view d = bytes.substr(at, kDescriptorSize);
    FieldInfo f;
    for (std::size_t i = 0; i < 11 && d[i] != '\0'; ++i) {
      if (!valid_name_char(d[i])) return corrupt(display, "bad field name");
      f.name.push_back(upper(d[i]));
    }
    if (f.name.empty()) return corrupt(display, "empty field name");
    f.type = upper(d[11]);
    f.width = static_cast<unsigned char>(d[16]);
    f.decimals = static_cast<unsigned char>(d[17]);
    if (f.width == 0) return corrupt(display, "field of width 0");
    out.offsets.push_back(sum);
    sum += static_cast<std::size_t>(f.width);
    out.fields.push_back(std::move(f));
    at += kDescriptorSize;
  }
  if (out.fields.empty()) return corrupt(display, "no fields");
  if (sum != out.record_length) return corrupt(display, "record length disagrees with fields");
  return Status::Ok();
}

std::uint32_t dbf_header_count(std::string_view header) { return get_u32(header, 4); }

void set_dbf_header_count(std::string& header, std::uint32_t count) { put_u32(header, 4, count); }

void stamp_dbf_date(std::string& header) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  header[1] = static_cast<char>(std::clamp(tm.tm_year, 0, 255));
  header[2] = static_cast<char>(tm.tm_mon + 1);
  header[3] = static_cast<char>(tm.tm_mday);
}

Status new_dbf_header(const std::vector<FieldInfo>& fields, std::string_view display,
                      std::string& out) {
  auto bad = [&](std::string_view detail) {
    return failure(FailKind::kCreate, "create table", display, detail);
  };
  if (fields.empty()) return bad("no fields");
  const std::size_t header_length = kHeaderSize + kDescriptorSize * fields.size() + 1;
  if (header_length > 0xFFFF) return bad("too many fields");
  std::size_t record_length = 1;
  out.assign(header_length, '\0');
  out[0] = 0x03;
  stamp_dbf_date(out);
  out[29] = 0x01;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldInfo& f = fields[i];
    if (f.name.empty() || f.name.size() > 10) return bad("field name length");
    for (char c : f.name)
      if (!valid_name_char(c)) return bad("bad field name");
    if (f.width < 1 || f.width > 255) return bad("field width");
    if (f.decimals < 0 || f.decimals > 255 || (f.decimals > 0 && f.decimals >= f.width))
      return bad("field decimals");
    const std::size_t d = kHeaderSize + kDescriptorSize * i;
    for (std::size_t k = 0; k < f.name.size(); ++k) out[d + k] = upper(f.name[k]);
    out[d + 11] = upper(f.type);
    out[d + 16] = static_cast<char>(f.width);
    out[d + 17] = static_cast<char>(upper(f.type) == 'N' ? f.decimals : 0);
    record_length += static_cast<std::size_t>(f.width);
  }
  if (record_length > 0xFFFF) return bad("record too long");
  out[header_length - 1] = kTerminator;
  put_u16(out, 8, static_cast<std::uint32_t>(header_length));
  put_u16(out, 10, static_cast<std::uint32_t>(record_length));
  return Status::Ok();
}

DbfTable::~DbfTable() {
  // The owner flushes before it lets go; this is the last chance to keep the held tail.
  if (fd_.is_open()) {
    Status s = write_tail();
    (void)s;
  }
}

int DbfTable::field_index(std::string_view name) const {
  for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
    const std::string& f = layout_.fields[i].name;
    if (f.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < f.size() && same; ++k) same = f[k] == upper(name[k]);
    if (same) return static_cast<int>(i);
  }
  return -1;
}

Status DbfTable::open(std::shared_ptr<FileSystem> files, const std::filesystem::path& path,
                      std::string display, std::unique_ptr<DbfTable>& out, bool reading_only) {
  std::unique_ptr<DbfTable> t(new DbfTable());
  t->files_ = std::move(files);
  t->reading_only_ = reading_only;
  t->path_ = path;
  t->display_ = std::move(display);
  Status s = t->reopen("open table");
  if (!s.ok()) return s;
  out = std::move(t);
  return Status::Ok();
}

// Opens path_ (read and write; read only when the file refuses writing) and reads its
// header and count.
Status DbfTable::reopen(std::string_view operation) {
  fd_.reset();
  tail_.clear();
  window_count_ = 0;
  last_read_ = 0;
  FileHandle fd;
  int write_refused = 0;
  if (const int err = files_->open(path_, fd, write_refused); err != 0) {
    return sys_failure(FailKind::kOpen, operation, display_, err);
  }
  // Every table is written sooner or later (an append, a pack, the header's count): one
  // that cannot be written is an open failure now, with its cause, not a write failure
  // after the user has typed an entry.
  if (write_refused != 0 && !reading_only_) {
    return sys_failure(FailKind::kOpen, operation, display_, write_refused);
  }
  write_refused_ = write_refused;
  std::uint64_t size = 0;
  Status s = file_size(fd.get(), size, operation, display_);
  if (!s.ok()) return s;
  // The header length is known after the first 32 bytes; read them, then the rest.
  std::string header(std::min<std::uint64_t>(size, kHeaderSize), '\0');
  s = read_at(fd.get(), header.data(), header.size(), 0, operation, display_);
  if (!s.ok()) return s;
  if (header.size() == kHeaderSize) {
    const std::uint32_t length = get_u16(header, 8);
    if (length > kHeaderSize && length <= size) {
      header.resize(length);
      s = read_at(fd.get(), header.data() + kHeaderSize, length - kHeaderSize, kHeaderSize,
                  operation, display_);
      if (!s.ok()) return s;
    }
  }
  DbfLayout layout;
  s = parse_dbf_header(header, display_, layout);
  if (!s.ok()) {
    s.operation = std::string(operation);
    return s;
  }
  std::uint32_t count = 0;
  s = count_records(fd.get(), size, layout, operation, count);
  if (!s.ok()) return s;
  count_ = count;
  disk_count_ = count_;
  header_ = std::move(header);
  layout_ = std::move(layout);
  fd_ = std::move(fd);
  return Status::Ok();
}

// The records of an opened file: the header's count, lowered to the complete records the
// file holds (a short last record is not a record), or raised over the complete records
// past it that begin with a deletion byte (another writer, or a crash, left them
// uncounted: they are kept, and the header says so at the next write). Then the table
// must line up: the first and the last record begin with a deletion byte, and a padded
// header counts no record the file does not hold, so that a header length that is off
// never shows fields shifted.
Status DbfTable::count_records(int fd, std::uint64_t size, const DbfLayout& layout,
                               std::string_view operation, std::uint32_t& count) const {
  const std::uint64_t length = layout.record_length;
  const std::uint64_t full =
      std::min<std::uint64_t>((size - layout.header_length) / length, 0xFFFFFFFFu);
  auto deletion_byte = [&](std::uint64_t recno, char& out) {
    return read_at(fd, &out, 1, layout.header_length + (recno - 1) * length, operation, display_);
  };
  count = static_cast<std::uint32_t>(std::min<std::uint64_t>(layout.header_count, full));
  if (full > count) {
    // Past the count, the deletion bytes are read a block of records at a time.
    constexpr std::uint64_t kBlockBytes = 1 << 20;
    const std::uint64_t per_block = std::max<std::uint64_t>(1, kBlockBytes / length);
    std::string block;
    for (bool going = true; going && count < full;) {
      const std::uint64_t n = std::min(per_block, full - count);
      block.resize(static_cast<std::size_t>(n * length));
      Status s = read_at(fd, block.data(), block.size(),
                         layout.header_length + std::uint64_t{count} * length, operation, display_);
      if (!s.ok()) return s;
      for (std::uint64_t i = 0; i < n && going; ++i) {
        const char mark = block[static_cast<std::size_t>(i * length)];
        going = mark == ' ' || mark == '*';
        if (going) ++count;
      }
    }
  }
  // Bytes between the terminator and the records (a writer's padding) are also where a
  // header length that is off hides: such a file must hold every record it counts.
  const std::uint64_t unpadded = kHeaderSize + kDescriptorSize * layout.fields.size() + 1;
  if (layout.header_length > unpadded && layout.header_count > full) {
    return failure(FailKind::kCorrupt, operation, display_, "records do not line up");
  }
  for (const std::uint64_t recno : {std::uint64_t{1}, std::uint64_t{count}}) {
    if (count == 0) break;
    char mark = 0;
    Status s = deletion_byte(recno, mark);
    if (!s.ok()) return s;
    if (mark != ' ' && mark != '*') {
      return failure(FailKind::kCorrupt, operation, display_,
                     "record " + std::to_string(recno) + " does not line up");
    }
  }
  return Status::Ok();
}

Status DbfTable::create(FileSystem& files, const std::filesystem::path& path,
                        std::string_view display, const std::vector<FieldInfo>& fields) {
  std::string header;
  Status s = new_dbf_header(fields, display, header);
  if (!s.ok()) return s;
  header.push_back(kEndMark);
  AtomicFile file(files, path, std::string(display), "create table");
  s = file.begin();
  if (!s.ok()) return s;
  s = file.append(header);
  if (!s.ok()) return s;
  s = file.commit();
  if (!s.ok() && s.kind == FailKind::kWrite) s.kind = FailKind::kCreate;
  return s;
}

Status DbfTable::read(std::uint32_t recno, char* out) {
  const std::size_t len = layout_.record_length;
  if (recno == 0 || recno > count_)
    return failure(FailKind::kRead, "read", display_, "no such record");
  if (recno > disk_count_) {
    std::memcpy(out, tail_.data() + static_cast<std::size_t>(recno - disk_count_ - 1) * len, len);
    last_read_ = recno;
    return Status::Ok();
  }
  if (recno < window_first_ || recno >= window_first_ + window_count_) {
    // A sequential pass gets a window of records per read; a jump reads just its record.
    std::uint32_t n = 1;
    if (recno == last_read_ + 1) {
      n = static_cast<std::uint32_t>(std::max<std::size_t>(1, kWindowBytes / len));
      n = std::min(n, disk_count_ - recno + 1);
    }
    window_.resize(static_cast<std::size_t>(n) * len);
    window_count_ = 0;
    Status s =
        read_at(fd_.get(), window_.data(), window_.size(), record_offset(recno), "read", display_);
    if (!s.ok()) return s;
    window_first_ = recno;
    window_count_ = n;
  }
  std::memcpy(out, window_.data() + static_cast<std::size_t>(recno - window_first_) * len, len);
  last_read_ = recno;
  return Status::Ok();
}

Status DbfTable::read_block(std::uint32_t first, std::uint32_t n, char* out) {
  if (n == 0) return Status::Ok();
  if (first == 0 || first + (n - 1) > count_)
    return failure(FailKind::kRead, "read", display_, "no such record");
  if (first + (n - 1) > disk_count_) {
    Status s = write_tail();
    if (!s.ok()) return s;
  }
  return read_at(fd_.get(), out, static_cast<std::size_t>(n) * layout_.record_length,
                 record_offset(first), "read", display_);
}

Status DbfTable::scan(const RecordVisitor& visit) {
  // Blocks small enough to stay in the processor's cache while their keys are taken.
  constexpr std::size_t kScanBytes = 256 * 1024;
  const std::size_t len = layout_.record_length;
  const auto per_block = static_cast<std::uint32_t>(std::max<std::size_t>(1, kScanBytes / len));
  std::string block;
  for (std::uint32_t first = 1; first <= count_; first += per_block) {
    const std::uint32_t n = std::min(per_block, count_ - first + 1);
    block.resize(static_cast<std::size_t>(n) * len);
    Status s = read_block(first, n, block.data());
    if (!s.ok()) return s;
    for (std::uint32_t i = 0; i < n; ++i)
      visit(first + i, std::string_view(block).substr(static_cast<std::size_t>(i) * len, len));
  }
  return Status::Ok();
}

Status DbfTable::write(std::uint32_t recno, const char* rec) {
  const std::size_t len = layout_.record_length;
  if (recno == 0 || recno > count_ + 1)
    return failure(FailKind::kWrite, "write", display_, "no such record");
  if (recno > disk_count_) {
    if (recno > count_) {
      // A full tail goes out before the record joins it, so that a failed write leaves
      // the record unappended and the append can simply be tried again.
      if (tail_.size() + len > kTailBytes) {
        Status s = write_tail();
        if (!s.ok()) return s;
      }
      tail_.append(rec, len);
      count_ = recno;
      put_u32(header_, 4, recno);
    } else {
      std::memcpy(tail_.data() + static_cast<std::size_t>(recno - disk_count_ - 1) * len, rec, len);
    }
    changed_ = true;
    return Status::Ok();
  }
  if (recno >= window_first_ && recno < window_first_ + window_count_)
    std::memcpy(window_.data() + static_cast<std::size_t>(recno - window_first_) * len, rec, len);
  changed_ = true;
  return write_at(rec, len, record_offset(recno), "write");
}

Status DbfTable::write_tail() {
  if (tail_.empty()) return Status::Ok();
  // The records and the end mark after them first, then the header count that takes
  // them in.
  tail_.push_back(kEndMark);
  Status s = write_at(tail_.data(), tail_.size(), record_offset(disk_count_ + 1), "write");
  tail_.pop_back();
  if (!s.ok()) return write_tail_by_record(s);
  start_writeback(fd_.get(), record_offset(disk_count_ + 1), tail_.size());
  s = write_count(count_);
  if (!s.ok()) return s;
  disk_count_ = count_;
  tail_.clear();
  return Status::Ok();
}

// A refused block write (a full disk, a file size limit) may still leave room for some
// of its records: they go one by one, each counted once it is written, so that the file
// keeps every record that fits. Returns the failure that stopped them.
Status DbfTable::write_tail_by_record(Status refused) {
  const std::size_t len = layout_.record_length;
  std::size_t done = 0;
  std::string rec;
  while (done < tail_.size()) {
    rec.assign(tail_, done, len);
    rec.push_back(kEndMark);
    Status s = write_at(rec.data(), rec.size(), record_offset(disk_count_ + 1), "write");
    if (s.ok()) s = write_count(disk_count_ + 1);
    if (!s.ok()) {
      refused = s;
      break;
    }
    ++disk_count_;
    done += len;
  }
  tail_.erase(0, done);
  return tail_.empty() ? Status::Ok() : refused;
}

void DbfTable::put_count(std::uint32_t count) { put_u32(header_, 4, count); }

Status DbfTable::write_count(std::uint32_t count) {
  std::string bytes(4, '\0');
  put_u32(bytes, 0, count);
  return write_at(bytes.data(), bytes.size(), 4, "write");
}

Status DbfTable::write_at(const void* bytes, std::size_t n, std::uint64_t offset,
                          std::string_view operation) {
  if (write_refused_ != 0) return sys_failure(FailKind::kOpen, operation, display_, write_refused_);
  const int err = files_->write(fd_.get(), bytes, n, offset);
  return err == 0 ? Status::Ok() : sys_failure(FailKind::kWrite, operation, display_, err);
}

Status DbfTable::flush() {
  if (!changed_) return Status::Ok();
  Status tail = write_tail();
  if (!tail.ok()) return tail;
  stamp_dbf_date(header_);
  put_u32(header_, 4, count_);
  Status s = write_at(header_.data() + 1, 7, 1, "flush");
  if (!s.ok()) return s;
  if (const int err = files_->sync(fd_.get()); err != 0) {
    return sys_failure(FailKind::kWrite, "flush", display_, err);
  }
  changed_ = false;
  return Status::Ok();
}

}  // namespace kd
