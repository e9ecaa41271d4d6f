#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_store/record_store.h"
#include "testing/temp_dir.h"

// Small helpers of the record store tests: whole-file reads and writes, and a DBF writer
// kept apart from the store's own so that the two cannot agree on the same mistake.
namespace kd::test {

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct RawField {
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

inline void put_le(std::string& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A DBF file as formats.md lays it out; each record is the deletion byte followed by the
// field bytes, given whole. `pad` extra bytes after the terminator are counted in the
// header length, as some writers do.
inline std::string raw_dbf(const std::vector<RawField>& fields,
                           const std::vector<std::string>& records, unsigned char version = 0x03,
                           int pad = 0, bool end_mark = true) {
  const std::size_t header_length = 32 + 32 * fields.size() + 1 + static_cast<std::size_t>(pad);
  std::size_t record_length = 1;
  for (const RawField& f : fields) record_length += static_cast<std::size_t>(f.width);
  std::string b(header_length, '\0');
  b[0] = static_cast<char>(version);
  b[1] = 98;
  b[2] = 6;
  b[3] = 15;
  put_le(b, 4, static_cast<std::uint32_t>(records.size()), 4);
  put_le(b, 8, static_cast<std::uint32_t>(header_length), 2);
  put_le(b, 10, static_cast<std::uint32_t>(record_length), 2);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t d = 32 + 32 * i;
    b.replace(d, fields[i].name.size(), fields[i].name);
    b[d + 11] = fields[i].type;
    b[d + 16] = static_cast<char>(fields[i].width);
    b[d + 17] = static_cast<char>(fields[i].decimals);
  }
  b[32 + 32 * fields.size()] = 0x0D;
  for (const std::string& r : records) b += r;
  if (end_mark) b.push_back(0x1A);
  return b;
}

// A store whose failures come back as StoreError (the default handler).
inline std::vector<std::string> column(RecordStore& store, std::string_view field) {
  std::vector<std::string> out;
  for (store.go_top(); !store.eof(); store.skip()) out.push_back(store.field(field));
  return out;
}

// Runs `op` and returns the kind of the failure it reported (kNone when it succeeded).
template <class F>
FailKind failure_of(F&& op, Status* status = nullptr) {
  try {
    op();
  } catch (const StoreError& e) {
    if (status != nullptr) *status = e.status;
    return e.status.kind;
  }
  return FailKind::kNone;
}

}  // namespace kd::test
