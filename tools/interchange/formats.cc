/*
 * Chooses a reader from a file's extension or first line, passes reading to the vCard, CSV, LDIF
 * and abook readers, and writes exports through EntryWriter. The writer is called as begin(), then
 * entry() for each record, then end(). count_ counts the entries written so far, so JSON gets
 * commas between its objects and abook's writer gets a running number. Values become an Entry
 * through entry_of, and fields the format cannot carry are added to its exact list. Stable UIDs
 * are hashed from uid_key plus an occurrence count.
 */
#include "tools/interchange/formats.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/terminal/cp437.h"
#include "tools/interchange/abook.h"
#include "tools/interchange/carriage.h"
#include "tools/interchange/codec.h"
#include "tools/interchange/csv.h"
#include "tools/interchange/ldif.h"
#include "tools/interchange/mapping.h"

namespace kd::interchange {
namespace {

// FNV-1a over the bytes, started from the given seed instead of a fixed offset basis, so two seeds
// give two different 64-bit hashes of the same key.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (char c : bytes) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001B3ULL;
  }
  return h;
}

// One JSON object per entry, with every field in Field order (ordered_json keeps insertion order);
// the values are converted from code page 437 to UTF-8.
std::string json_line(const Values& v) {
  nlohmann::ordered_json j;
  for (int f = 0; f < kFieldCount; ++f) {
    const std::string name(field_name(f));
    if (f == kCommon) {
      // A number as a number; what another writer left there that is not one, as text.
      long long number = 0;
      const char* end = v[f].data() + v[f].size();
      const auto [at, err] = std::from_chars(v[f].data(), end, number);
      // An empty COMMON is written as 0; "42" becomes the number 42, while "4x" parses only its
      // "4", so at != end and it stays the text "4x".
      if (v[f].empty()) {
        j[name] = 0;
      } else if (err == std::errc() && at == end) {
        j[name] = number;
      } else {
        j[name] = cp437_to_utf8(v[f]);
      }
    } else if (f == kUpdated) {
      // A stored date in YYYYMMDD form is written as YYYY-MM-DD; anything else is passed through
      // as text.
      if (is_dbf_date(v[f])) {
        j[name] = v[f].substr(0, 4) + "-" + v[f].substr(4, 2) + "-" + v[f].substr(6);
      } else {
        j[name] = cp437_to_utf8(v[f]);
      }
    } else {
      j[name] = cp437_to_utf8(v[f]);
    }
  }
  return j.dump();
}

}  // namespace

Format detect_format(const std::filesystem::path& file, std::string_view bytes) {
  // The extension decides before the content does, and a file named addressbook is abook;
  // otherwise the first line of the first 4096 bytes decides, after any UTF-8 byte order mark.
  const std::string ext = to_lower(file.extension().string());
  if (ext == ".vcf" || ext == ".vcard") return Format::kVcard;
  if (ext == ".csv") return Format::kCsv;
  if (ext == ".ldif" || ext == ".ldi") return Format::kLdif;
  if (file.filename() == "addressbook") return Format::kAbook;
  std::string_view head = bytes.substr(0, 4096);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::string first = trim_blanks(head.substr(0, head.find('\n')));
  if (starts_with_ignoring_case(first, "BEGIN:VCARD")) return Format::kVcard;
  if (starts_with_ignoring_case(first, "dn:") || starts_with_ignoring_case(first, "version: 1")) {
    return Format::kLdif;
  }
  // A "[format]" anywhere in the head, or abook's own comment as the first line, marks abook.
  if (head.find("[format]") != std::string_view::npos || first == "# abook addressbook file") {
    return Format::kAbook;
  }
  // The caller must then ask for a format.
  return Format::kAuto;
}

void read_entries(Format format, Lines& in, const std::string& source, const EntrySink& take) {
  switch (format) {
    case Format::kVcard:
    case Format::kVdir:
      return read_vcards(in, source, take);
    case Format::kCsv:
      return read_csv(in, source, take);
    case Format::kLdif:
      return read_ldif(in, source, take);
    case Format::kAbook:
      return read_abook(in, source, take);
    // Formats without a reader, such as kAuto and kJson, read nothing.
    default:
      return;
  }
}

std::vector<Entry> read_entries(Format format, std::string_view bytes, const std::string& source) {
  Lines in(bytes);
  std::vector<Entry> entries;
  // Collects every entry the reader hands over; a ParseError from the reader propagates and no
  // vector is returned.
  read_entries(format, in, source, [&](Entry&& e) { entries.push_back(std::move(e)); });
  return entries;
}

EntryWriter::EntryWriter(Format format, VcardVersion version, const Widths& widths)
    : format_(format), version_(version), widths_(widths) {}

std::string EntryWriter::begin() const {
  if (format_ == Format::kCsv) return csv_header();
  if (format_ == Format::kAbook) return abook_preamble();
  if (format_ == Format::kJson) return "[\n";
  return {};
}

std::string EntryWriter::end() const { return format_ == Format::kJson ? "\n]\n" : ""; }

std::string EntryWriter::native(const Entry& e) const {
  switch (format_) {
    case Format::kCsv:
      return write_csv_row(e);
    case Format::kLdif:
      return write_ldif(e);
    case Format::kAbook:
      // abook's writer gets count_, the number of entries written before this one.
      return write_abook(e, count_);
    default:
      return write_vcard(e, version_);
  }
}

std::string EntryWriter::entry(const Values& values, const std::string& uid) {
  // JSON skips the Entry mapping; a comma goes before every object but the first.
  if (format_ == Format::kJson) return (count_++ > 0 ? ",\n" : "") + json_line(values);
  Entry e = entry_of(values);
  e.uid = uid;
  // needs_exact picks, per field, the stored values this format's own places cannot give back
  // unchanged; these are added to e.exact under the field's name, COMMON excepted.
  const PerField<bool> exact = needs_exact(format_, values, widths_);
  for (int f = 0; f < kFieldCount; ++f) {
    if (f != kCommon && exact[f]) {
      e.exact.emplace_back(std::string(field_name(f)), utf8_of_cp437(values[f]));
    }
  }
  std::string text = native(e);
  // Raised only after native, so abook sees the zero-based index of the entry.
  ++count_;
  return text;
}

std::string uid_key(const Values& v) {
  // The company is compared in capitals and the names as stored; the NUL separators keep company
  // "AB" with last name "C" apart from company "A" with last name "BC".
  std::string key = to_upper(v[kCompany]);
  key += '\0';
  key += v[kLastName];
  key += '\0';
  key += v[kFirstName];
  return key;
}

std::string stable_uid(std::string_view uid_key, int occurrence) {
  std::string key(uid_key);
  key += '\0';
  key += std::to_string(occurrence);
  // Two seeds give two 64-bit hashes of the same key, enough bits for the 128-bit layout.
  const std::uint64_t a = fnv1a(key, 0xCBF29CE484222325ULL);
  const std::uint64_t b = fnv1a(key, 0x84222325CBF29CE4ULL);
  // "%08x-%04x-8%03x-%04x-%012x" of the two hashes: a name-based UUID's layout.
  std::string uid = "urn:uuid:";
  auto hex = [&uid](std::uint64_t v, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) uid += kHex[(v >> shift) & 0xF];
  };
  // The version nibble is fixed at 8 and the fourth group's top two bits at 10; the other 122 bits
  // come from the hashes, 32+16+12 from a and 14+48 from b.
  hex(a >> 32, 8);
  uid += '-';
  hex((a >> 16) & 0xFFFF, 4);
  uid += "-8";
  hex(a & 0xFFF, 3);
  uid += '-';
  hex(0x8000 | ((b >> 48) & 0x3FFF), 4);
  uid += '-';
  hex(b & 0xFFFFFFFFFFFFULL, 12);
  return uid;
}

}  // namespace kd::interchange
