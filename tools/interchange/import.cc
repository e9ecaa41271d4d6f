/*
 * Implements the import command in two stages. First every input is opened and its format settled,
 * so a bad file stops the command before the book is opened; pipes and standard input are read
 * whole at this point. Then the book's existing records are fed to Duplicates. Each input entry is
 * mapped to the book's fields, matched against everything seen so far, added to the report and
 * stored through Book::add, unless it is skipped as a duplicate or the run is a dry run. A parse,
 * read or size failure, or a pending signal, throws out of the run, and the report is printed only
 * when the run succeeds.
 */
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>

#include "tools/interchange/book.h"
#include "tools/interchange/commands.h"
#include "tools/interchange/duplicates.h"
#include "tools/interchange/lines.h"
#include "tools/interchange/mapping.h"
#include "tools/interchange/signals_held.h"
#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

// The largest book the default link number field (7 digits) can number.
constexpr std::size_t kMaxEntries = 9'999'999;

// An import given up before anything is written: what went wrong.
struct Stop {
  std::string message;
};

// A file to import and the format it is read in. What is not a file on disk (a pipe,
// standard input) can be read only once: it is read whole at the start.
struct Input {
  std::filesystem::path file;
  // The file's name as shown in messages.
  std::string shown;
  Format format = Format::kAuto;
  // Set only for inputs not on disk: their whole contents, read once by head_of.
  std::optional<std::string> bytes;
};

// The first bytes of a file, which tell its format (all of them when it is not a file on
// disk); nullopt when it cannot be read.
std::optional<std::string> head_of(const std::filesystem::path& path, bool whole) {
  // 4096 bytes is the head that detect_format looks at.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  if (whole) {
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only bad() counts as failure: reaching the end of a file sets eof and fail, which is not an
    // error here.
    if (in.bad()) return std::nullopt;
    return bytes;
  }
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (in.bad()) return std::nullopt;
  // gcount gives how much a file shorter than the head really held.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

struct Counts {
  std::size_t moved = 0, shortened = 0, transliterated = 0, left_out = 0, wrapped = 0, other = 0;
  // Remarks are counted by the words they begin with; any other remark is counted as other, which
  // the summary does not print.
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

// plural(1, "file", "files") gives "1 file"; plural(3, "file", "files") gives "3 files".
std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "Last, First (Company)", or the company alone: how the report names an entry.
std::string name_of(const Values& v) {
  std::string name = shown_cp437(display_name(v));
  if (!v[kCompany].empty() && name != shown_cp437(v[kCompany])) {
    name += " (" + shown_cp437(v[kCompany]) + ")";
  }
  // A name with nothing to show, or only ", ", is reported as "(no name)".
  if (name.empty() || name == ", ") name = "(no name)";
  return name;
}

void print_fields(std::string& out, const Values& v) {
  for (int f = 0; f < kFieldCount; ++f) {
    if (f == kCommon || v[f].empty()) continue;
    std::string name(field_name(f));
    // Padded to 10 so the values line up; the longest field name, FIRSTNAME, has 9 characters.
    name.resize(10, ' ');
    out += "    " + name + ' ' + shown_cp437(v[f]) + '\n';
  }
}

}  // namespace

int import_files(const ImportRequest& request, std::ostream& out, std::ostream& err) {
  // Every file opens and shows its format before the book is touched.
  std::vector<Input> inputs;
  std::vector<std::string> shown_files;
  for (const std::filesystem::path& file : request.files) {
    Input input{file, shown_utf8(file.string()), request.format, std::nullopt};
    std::error_code status_error;
    // A status error leaves on_disk false, so the input is then read whole as a stream.
    const bool on_disk = std::filesystem::is_regular_file(file, status_error);
    auto head = head_of(file, !on_disk);
    if (!head) {
      err << "kdtool: " << input.shown << ": cannot read the file\n";
      return 1;
    }
    if (input.format == Format::kAuto) input.format = detect_format(file, *head);
    if (input.format == Format::kAuto) {
      err << "kdtool: " << input.shown
          << ":1: cannot tell the file's format; give --format vcard, csv, ldif or abook\n";
      return 1;
    }
    // Only streams keep their bytes; a file on disk is opened again by Lines later, so only its
    // head was read here.
    if (!on_disk) input.bytes = std::move(head);
    shown_files.push_back(input.shown);
    inputs.push_back(std::move(input));
  }

  std::error_code ec;
  // A folder that does not exist passes; a path that exists but is not a folder stops here, before
  // the book is opened.
  if (std::filesystem::exists(request.folder, ec) &&
      !std::filesystem::is_directory(request.folder, ec)) {
    err << "kdtool: " << shown_utf8(request.folder.string()) << ": not a folder\n";
    return 1;
  }
  Book book(request.folder);
  const Widths widths = book.widths();
  Duplicates duplicates;
  MatchKeys keys;
  bool new_group = false;
  std::size_t existing = 0;
  Offsets offsets{};
  // Existing records go in as file 0 (inputs are numbered from 1), so imported entries are also
  // matched against what the book already holds.
  book.each_raw(offsets, [&](std::uint32_t recno, std::string_view record) {
    keys.take([&](Field f) {
      const auto width = static_cast<std::size_t>(widths[f]);
      // A field the table lacks gives an empty view for matching.
      return width == 0 ? std::string_view() : record.substr(offsets[f], width);
    });
    duplicates.add({0, recno}, keys, true, new_group);
    ++existing;
  });

  // Each entry is read, fitted and written as it comes: what stays of it is what the
  // duplicates need and its lines of the report, printed once the import is through.
  const std::string date = today();
  const SignalsHeld held;
  std::string report;
  Counts counts;
  std::size_t read = 0;
  std::size_t stored = 0;
  auto take = [&](std::uint32_t file, Entry&& e, const std::function<void(const Values&)>& put) {
    // Every 1024th entry checks for a held signal; Interrupted then unwinds out of the run and is
    // reported below.
    if (++read % 1024 == 0 && held.pending()) throw Interrupted{};
    const Mapped m = map_entry(e, widths, date);
    keys.take(m.values);
    const Position where{file, static_cast<std::uint32_t>(e.line)};
    const bool duplicate = duplicates.add(where, keys, !request.skip_duplicates, new_group);
    // When this entry starts a new group of duplicates, the group is named after it.
    if (new_group) duplicates.name_group(name_of(m.values));
    // With skip_duplicates, a duplicate is reported but neither counted nor stored.
    const bool kept = !(duplicate && request.skip_duplicates);
    // Report lines are kept only for entries with remarks, or for every entry in a dry run.
    if (!m.remarks.empty() || request.dry_run) {
      report += shown_utf8(e.source) + ":" + std::to_string(e.line) + ": " + name_of(m.values);
      report += '\n';
      if (request.dry_run && kept) print_fields(report, m.values);
      if (request.dry_run && !kept) report += "  left out: a duplicate\n";
      for (const Remark& r : m.remarks) report += "  " + r.text + '\n';
    }
    if (!kept) return;
    for (const Remark& r : m.remarks) counts.add(r);
    // Checked before put: with 9,999,998 entries in the book, one more is stored and the next kept
    // one throws, so the book does not pass kMaxEntries.
    if (existing + stored >= kMaxEntries) {
      throw Stop{"the book would hold more than " + std::to_string(kMaxEntries) +
                 " entries; nothing imported"};
    }
    put(m.values);
    ++stored;
  };
  // Book::add calls this with its own put; a dry run passes a put that discards the values, so
  // reading, matching and the report are the same either way.
  auto each_entry = [&](const std::function<void(const Values&)>& put) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const Input& input = inputs[i];
      const auto file = static_cast<std::uint32_t>(i + 1);
      try {
        std::optional<Lines> lines;
        // Stream inputs are read from their saved bytes; files on disk are read through Lines from
        // the path.
        if (input.bytes) {
          lines.emplace(std::string_view(*input.bytes));
        } else {
          lines.emplace(input.file);
        }
        read_entries(input.format, *lines, input.file.string(),
                     [&](Entry&& e) { take(file, std::move(e), put); });
      } catch (const ParseError& e) {
        // Gives the file and the line of the fault, and no report is printed.
        throw Stop{input.shown + ":" + std::to_string(e.line) + ": " + e.what() +
                   "\nkdtool: nothing imported"};
      } catch (const ReadError& e) {
        throw Stop{input.shown + ": " + e.what() + "\nkdtool: nothing imported"};
      }
    }
    duplicates.stop_matching();  // before the rebuild, which needs the room
  };
  try {
    if (request.dry_run) {
      each_entry([](const Values&) {});
    } else {
      book.add(each_entry);
    }
  } catch (const Stop& stop) {
    err << "kdtool: " << stop.message << '\n';
    return 1;
  } catch (const Interrupted&) {
    err << "kdtool: interrupted; nothing imported\n";
    return 1;
  }

  out << report;
  const std::size_t duplicate_count = duplicates.duplicates();
  if (duplicate_count > 0) {
    out << "Duplicates, each line a group of entries that match each other:\n";
    duplicates.write_groups(out, shown_files);
    out << plural(duplicate_count, "duplicate", "duplicates") << " in "
        << plural(duplicates.groups(), "group", "groups")
        << (request.skip_duplicates ? " left out: every imported entry after its group's first"
                                    : ", imported all the same")
        << '\n';
  }
  // read counts every entry, skipped duplicates included; stored counts only the kept ones.
  out << plural(read, "entry", "entries") << " read from "
      << plural(request.files.size(), "file", "files") << ": "
      << (request.dry_run ? "would store " : "stored ") << stored;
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
