/*
 * Exports the address book in company order, either as one stream through Sink or as a folder of
 * one card per entry (export_vdir). export_book opens the book and picks the path. EntryWriter
 * gives the text for the start, each entry and the end. Occurrences gives each entry a UID from
 * its key and how often that key came before. Per-company counting is chosen at the first entry
 * when the book is not ordered by name. Sink collects up to 1 MiB for standard output or a device,
 * or hands the bytes to an AtomicFile that is committed in finish.
 */
#include <cerrno>
#include <fstream>
#include <iostream>
#include <unordered_map>

#include "platform/record_store/atomic_file.h"
#include "platform/record_store/file_system.h"
#include "tools/interchange/book.h"
#include "tools/interchange/commands.h"
#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

// Where the export goes: standard output, or a file written beside its target and
// renamed over it at the end. A target that is not a file (a pipe, a device such as
// /dev/null) is written to as it is: a file must not take its place.
class Sink {
 public:
  Sink(std::ostream& out, const std::optional<std::filesystem::path>& path) : out_(out) {
    // With no path, the export goes to `out` through the buffer.
    if (!path) return;
    std::error_code ec;
    const auto status = std::filesystem::status(*path, ec);
    // A missing path fails status and falls to the AtomicFile. An existing pipe or device is
    // opened directly, and a folder also goes to AtomicFile.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
      target_ = path->string();
      direct_.open(*path, std::ios::binary);
      if (!direct_) throw StoreError{sys_failure(FailKind::kOpen, "export", path->string(), errno)};
      return;
    }
    file_ = std::make_unique<AtomicFile>(files_, *path, path->string(), "export");
    check(file_->begin());
  }
  void write(std::string_view bytes) {
    if (file_) {
      check(file_->append(bytes));  // which gathers the bytes into large writes itself
      return;
    }
    buffer_.append(bytes);
    // The buffer is written out each time it reaches 1 MiB.
    if (buffer_.size() >= (1u << 20)) flush();
  }
  void finish() {
    flush();
    // The commit comes after every append, so the target is replaced only with a complete export.
    if (file_) check(file_->commit());
    if (direct_.is_open() && !direct_.flush()) {
      throw StoreError{failure(FailKind::kWrite, "export", target_, "the write failed")};
    }
    out_.flush();
  }

 private:
  static void check(Status st) {
    if (!st.ok()) throw StoreError{st};
  }
  void flush() {
    std::ostream& to = direct_.is_open() ? direct_ : out_;
    to.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  std::ostream& out_;
  std::ofstream direct_;
  std::string target_;
  RealFileSystem files_;
  std::unique_ptr<AtomicFile> file_;
  std::string buffer_;
};

// The UID of each entry, from its company and names and their occurrence among the
// entries before it. In full company order equal keys stand together; in the order of
// the company alone they stand together within their company.
class Occurrences {
 public:
  explicit Occurrences(bool by_name) : by_name_(by_name) {}
  std::string next_uid(const Values& v) {
    std::string key = uid_key(v);
    if (by_name_) {
      // Equal keys are adjacent in name order, so keys A, A, B get counts 0, 1, 0.
      count_ = key == last_ ? count_ + 1 : 0;
      last_.swap(key);
      return stable_uid(last_, count_);
    }
    // The key's company is the part before its first NUL byte. seen_ is cleared on each new
    // company, so it holds one company's keys at a time.
    const std::string_view company = std::string_view(key).substr(0, key.find('\0'));
    if (company != company_) {
      seen_.clear();
      company_ = company;
    }
    // The post-increment gives 0 for a key's first occurrence in its company, 1 for the next, and
    // so on.
    return stable_uid(key, seen_[key]++);
  }

 private:
  bool by_name_;
  std::string last_;
  int count_ = 0;
  std::string company_;
  std::unordered_map<std::string, int> seen_;
};

std::string file_name_of(const std::string& uid) {
  // Strips the 9-character "urn:uuid:" prefix before adding ".vcf".
  return (uid.starts_with("urn:uuid:") ? uid.substr(9) : uid) + ".vcf";
}

int export_vdir(Book& book, const std::filesystem::path& target, VcardVersion version,
                std::ostream& out, std::ostream& err) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string shown = shown_utf8(target.string());
  if (fs::exists(target, ec) && !fs::is_directory(target, ec)) {
    err << "kdtool: " << shown << ": exists and is not a folder\n";
    return 1;
  }
  fs::path beside = target;
  // The cards are built in "<target>.kdnew", which is cleared of any earlier attempt first, so the
  // target is untouched until the end.
  beside += ".kdnew";
  fs::remove_all(beside, ec);
  if (!fs::create_directories(beside, ec)) {
    err << "kdtool: " << shown_utf8(beside.string())
        << ": cannot create the folder: " << ec.message() << '\n';
    return 1;
  }
  EntryWriter writer(Format::kVdir, version, book.widths());
  std::size_t count = 0;
  std::string failed;
  Occurrences occurrences(true);
  book.each_by_company([&](const Values& v) {
    // each_by_company cannot be stopped, so entries after a failed write are skipped.
    if (!failed.empty()) return;
    // The UID order is chosen at the first entry, as in export_book.
    if (count == 0 && !book.company_order_by_name()) occurrences = Occurrences(false);
    const std::string uid = occurrences.next_uid(v);
    const fs::path file = beside / file_name_of(uid);
    std::ofstream f(file, std::ios::binary);
    f << writer.entry(v, uid);
    if (!f.flush()) failed = file.string();
    ++count;
  });
  if (!failed.empty()) {
    // On failure the new folder is dropped and the old target is left as it was.
    fs::remove_all(beside, ec);
    err << "kdtool: " << shown_utf8(failed) << ": cannot write the file\n";
    return 1;
  }
  // Files other than cards (a synchroniser's display name, colour) stay with the folder.
  if (fs::is_directory(target, ec)) {
    for (const auto& entry : fs::directory_iterator(target, ec)) {
      if (entry.path().extension() != ".vcf") {
        fs::copy(entry.path(), beside / entry.path().filename(), fs::copy_options::recursive, ec);
      }
    }
    // Swaps in the new folder: target becomes ".kdold", ".kdnew" becomes target, then the old
    // folder is removed.
    fs::path old = target;
    old += ".kdold";
    fs::remove_all(old, ec);
    fs::rename(target, old, ec);
    if (ec) {
      err << "kdtool: " << shown << ": cannot replace the folder: " << ec.message() << '\n';
      return 1;
    }
    fs::rename(beside, target, ec);
    fs::remove_all(old, ec);
  } else {
    fs::rename(beside, target, ec);
  }
  if (ec) {
    err << "kdtool: " << shown << ": cannot put the folder in place: " << ec.message() << '\n';
    return 1;
  }
  out << count << " entries written to " << shown << '\n';
  return 0;
}

}  // namespace

int export_book(const ExportRequest& request, std::ostream& out, std::ostream& err) {
  Book book(request.folder, true);
  if (!book.has_address_table()) {
    err << "kdtool: " << shown_utf8(request.folder.string())
        << ": holds no address book (no KD_DATA.DAT)\n";
    return 1;
  }
  if (request.format == Format::kVdir) {
    // Exit status 2 marks a usage error; 1 marks a failure.
    if (!request.output) {
      err << "kdtool: export --format vdir needs --output FOLDER\n";
      return 2;
    }
    return export_vdir(book, *request.output, request.version, out, err);
  }
  Sink sink(out, request.output);
  EntryWriter writer(request.format, request.version, book.widths());
  sink.write(writer.begin());
  std::size_t count = 0;
  Occurrences occurrences(true);
  book.each_by_company([&](const Values& v) {
    if (count++ == 0 && !book.company_order_by_name()) occurrences = Occurrences(false);
    sink.write(writer.entry(v, occurrences.next_uid(v)));
  });
  sink.write(writer.end());
  sink.finish();
  // The count is printed only when writing to a file, because standard output already carries the
  // export.
  if (request.output) {
    out << count << " entries written to " << shown_utf8(request.output->string()) << '\n';
  }
  return 0;
}

}  // namespace kd::interchange
