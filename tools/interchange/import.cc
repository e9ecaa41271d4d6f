#include <fstream>
#include <iostream>
#include <iterator>
#include <unordered_map>

#include "tools/interchange/book.h"
#include "tools/interchange/commands.h"
#include "tools/interchange/mapping.h"
#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

// The largest book the default link number field (7 digits) can number.
constexpr std::size_t kMaxEntries = 9'999'999;

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Entries that are the same person or company: the same name and company compared
// without case, accents and blanks, or the same telephone digits.
class Duplicates {
 public:
  std::optional<std::string> find(const Values& v) const {
    if (const std::string k = name_key(v); !k.empty()) {
      if (const auto it = names_.find(k); it != names_.end()) {
        return it->second + " (same name and company)";
      }
    }
    for (const std::string& d : phone_keys(v)) {
      if (const auto it = phones_.find(d); it != phones_.end()) {
        return it->second + " (same telephone number)";
      }
    }
    return std::nullopt;
  }

  void add(const Values& v, const std::string& who) {
    if (const std::string k = name_key(v); !k.empty()) names_.try_emplace(k, who);
    for (const std::string& d : phone_keys(v)) phones_.try_emplace(d, who);
  }

 private:
  static std::string name_key(const Values& v) {
    std::string folded;
    const Cp437Fold& fold = Cp437Fold::get();
    for (Field f : {kFirstName, kLastName}) {
      fold.append(v[f], folded);
    }
    folded += '|';
    fold.append(v[kCompany], folded);
    std::erase(folded, ' ');
    return folded == "|" ? std::string() : folded;
  }

  static std::vector<std::string> phone_keys(const Values& v) {
    std::vector<std::string> keys;
    for (int n = 0; n < kPhones; ++n) {
      std::string digits;
      for (Field f : {phone_area(n), phone_exchange(n), phone_number(n)}) {
        for (char c : v[f]) {
          if (c >= '0' && c <= '9') digits += c;
        }
      }
      if (digits.size() >= 7) keys.push_back(digits);
    }
    return keys;
  }

  std::unordered_map<std::string, std::string> names_;
  std::unordered_map<std::string, std::string> phones_;
};

struct Counts {
  std::size_t moved = 0, shortened = 0, transliterated = 0, left_out = 0, wrapped = 0, other = 0;
  void add(const Remark& r) {
    if (r.text.starts_with("moved to a note")) {
      ++moved;
    } else if (r.text.starts_with("shortened")) {
      ++shortened;
    } else if (r.text.starts_with("transliterated")) {
      ++transliterated;
    } else if (r.text.starts_with("left out")) {
      ++left_out;
    } else if (r.text.starts_with("wrapped")) {
      ++wrapped;
    } else {
      ++other;
    }
  }
};

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string entry_title(const Entry& e, const Values& v) {
  std::string name = shown_cp437(display_name(v));
  if (!v[kCompany].empty() && name != shown_cp437(v[kCompany])) {
    name += " (" + shown_cp437(v[kCompany]) + ")";
  }
  if (name.empty() || name == ", ") name = "(no name)";
  return shown_utf8(e.source) + ":" + std::to_string(e.line) + ": " + name;
}

void print_fields(std::ostream& out, const Values& v) {
  for (int f = 0; f < kFieldCount; ++f) {
    if (f == kCommon || v[f].empty()) continue;
    std::string name(field_name(f));
    name.resize(10, ' ');
    out << "    " << name << ' ' << shown_cp437(v[f]) << '\n';
  }
}

}  // namespace

int import_files(const ImportRequest& request, std::ostream& out, std::ostream& err) {
  // Every file is read whole before the book is touched: a file that cannot be read
  // stops the import with nothing written.
  std::vector<Entry> entries;
  for (const std::filesystem::path& file : request.files) {
    const std::string shown = shown_utf8(file.string());
    const auto bytes = read_file(file);
    if (!bytes) {
      err << "kdtool: " << shown << ": cannot read the file\n";
      return 1;
    }
    Format format = request.format;
    if (format == Format::kAuto) format = detect_format(file, *bytes);
    if (format == Format::kAuto) {
      err << "kdtool: " << shown
          << ":1: cannot tell the file's format; give --format vcard, csv, ldif or abook\n";
      return 1;
    }
    try {
      std::vector<Entry> got = read_entries(format, *bytes, file.string());
      for (Entry& e : got) entries.push_back(std::move(e));
    } catch (const ParseError& e) {
      err << "kdtool: " << shown << ":" << e.line << ": " << e.what() << '\n'
          << "kdtool: nothing imported\n";
      return 1;
    }
  }

  std::error_code ec;
  if (std::filesystem::exists(request.folder, ec) &&
      !std::filesystem::is_directory(request.folder, ec)) {
    err << "kdtool: " << shown_utf8(request.folder.string()) << ": not a folder\n";
    return 1;
  }
  Book book(request.folder);
  const Widths widths = book.widths();
  Duplicates duplicates;
  std::size_t existing = 0;
  book.each([&](std::uint32_t recno, const Values& v) {
    duplicates.add(v, "entry " + std::to_string(recno) + " of the book");
    ++existing;
  });
  if (existing + entries.size() > kMaxEntries) {
    err << "kdtool: the book would hold more than " << kMaxEntries
        << " entries; nothing imported\n";
    return 1;
  }

  const std::string date = today();
  std::vector<Values> to_store;
  Counts counts;
  std::size_t duplicate_count = 0;
  for (const Entry& e : entries) {
    Mapped m = map_entry(e, widths, date);
    const auto duplicate = duplicates.find(m.values);
    const bool stored = !(duplicate && request.skip_duplicates);
    if (!m.remarks.empty() || duplicate || request.dry_run) {
      out << entry_title(e, m.values) << '\n';
      if (request.dry_run && stored) print_fields(out, m.values);
      for (const Remark& r : m.remarks) out << "  " << r.text << '\n';
      if (duplicate) {
        out << "  duplicate of " << *duplicate
            << (request.skip_duplicates ? ": left out" : ": imported all the same") << '\n';
      }
    }
    if (duplicate) ++duplicate_count;
    if (!stored) continue;
    for (const Remark& r : m.remarks) counts.add(r);
    duplicates.add(m.values, "entry " + shown_utf8(e.source) + ":" + std::to_string(e.line));
    to_store.push_back(std::move(m.values));
  }

  if (!request.dry_run && !to_store.empty()) book.add(to_store);

  out << plural(entries.size(), "entry", "entries") << " read from "
      << plural(request.files.size(), "file", "files") << ": "
      << (request.dry_run ? "would store " : "stored ") << to_store.size();
  if (duplicate_count > 0) {
    out << "; " << plural(duplicate_count, "duplicate", "duplicates")
        << (request.skip_duplicates ? " left out" : " imported all the same");
  }
  out << "; " << plural(counts.moved, "value", "values") << " moved to notes, " << counts.shortened
      << " shortened, " << counts.transliterated << " transliterated, " << counts.left_out
      << " left out";
  if (counts.wrapped > 0)
    out << ", " << plural(counts.wrapped, "note line", "note lines") << " wrapped";
  out << '\n';
  if (request.dry_run) out << "dry run: nothing written\n";
  return 0;
}

}  // namespace kd::interchange
