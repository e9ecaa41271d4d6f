// The whole program on folders that someone sharing them, another program or a damaged
// disk left hostile or foreign: a symbolic link planted for each name the store writes,
// tables that are links or lead nowhere, tables and folders that cannot be written,
// records the header does not count, a header length that is off, a record another tool
// marked. For each, what the user sees on the top row and what is on disk afterwards;
// and no file outside the folder is ever touched.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/kardolin.h"
#include "app/program_end.h"
#include "app/store_failure.h"
#include "data/folder_check.h"
#include "data/rebuild.h"
#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "testing/temp_dir.h"
#include "testing/term.h"
#include "testing/text.h"

namespace kd {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::trimmed;

const std::vector<std::string> kLastNames = {"Adams", "Brown", "Carter", "Davis"};

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every file under `folder`, by path, with its bytes.
std::map<fs::path, std::string> files_under(const fs::path& folder) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) out[e.path()] = file_bytes(e.path());
  }
  return out;
}

// A file or folder that the program cannot change. As root, permissions do not stop a
// write, so the immutable attribute does (its refusals are EPERM); otherwise the write
// permissions go (EACCES). Undone when it goes out of scope.
class ReadOnly {
 public:
  static int error() { return ::geteuid() == 0 ? EPERM : EACCES; }

  explicit ReadOnly(fs::path path) : path_(std::move(path)) { done_ = set(true); }
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;
  ~ReadOnly() { undo(); }
  bool done() const { return done_; }
  void undo() {
    if (done_) set(false);
    done_ = false;
  }

 private:
  bool set(bool on) {
    if (::geteuid() != 0) {
      const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
      std::error_code ec;
      fs::permissions(path_, write, on ? fs::perm_options::remove : fs::perm_options::add, ec);
      return !ec;
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }

  fs::path path_;
  bool done_ = false;
};

// A folder with the book in "book" and, beside it, "outside": a table and a text file
// that the program must never touch, whatever the book's folder holds.
struct Folder {
  testing::TempDir root;
  fs::path book = root / "book";
  fs::path outside = root / "outside";
  std::vector<std::unique_ptr<ReadOnly>> frozen;
  std::map<fs::path, std::string> planted;  // the book's files as a case left them

  Folder() {
    fs::create_directories(book);
    fs::create_directories(outside);
    write_book(outside);
    fs::rename(outside / kAddressTable, outside / "DECOY.DAT");
    for (const auto& e : fs::directory_iterator(outside)) {
      if (e.path().filename() != "DECOY.DAT") fs::remove(e.path());
    }
    write_file(outside / "NOTES.TXT", "not the program's\n");
    write_book(book);
  }

  // Four people, every index and the keyword table in line.
  static void write_book(const fs::path& dir) {
    testing::Term term;
    RecordStore store(dir);
    Session s(term.terminal(), store);
    create_missing_tables(store);
    store.select(Area::kA);
    store.open_table(kKeywordTable);
    store.select(Area::kB);
    store.open_table(kAddressTable);
    for (const std::string& last : kLastNames) {
      store.append_blank();
      store.replace("LASTNAME", last);
      store.replace("FIRSTNAME", "Pat");
      store.replace("KEY1", "FRIEND");
    }
    after_delete_rebuild(s);
    store.close_all();
  }

  // `name` in the book made a symbolic link to `target`.
  void link(std::string_view name, const fs::path& target) const {
    fs::remove(book / name);
    fs::create_symlink(target, book / name);
  }
  bool read_only(const fs::path& path) {
    frozen.push_back(std::make_unique<ReadOnly>(path));
    return frozen.back()->done();
  }

  std::vector<std::string> last_names() const {
    RecordStore store(book);
    store.set_hide_deleted(false);
    store.open_table(kAddressTable);
    std::vector<std::string> out;
    for (store.go_top(); !store.eof(); store.skip())
      out.push_back(trimmed(store.field("LASTNAME")));
    return out;
  }
  // The check kdtool runs: both tables and all five indexes in line.
  std::string out_of_line() const {
    RecordStore store(book);
    std::string out;
    for (const std::string& p : check_folder(store).problems) out += p + "\n";
    return out;
  }
};

struct Case {
  const char* what;
  std::function<void(Folder&)> plant;
  std::vector<int> keys;  // after the title screen's key, up to the failure line or the end
  // The failure line's short form, or empty when none may show.
  std::string line;
  bool retry = true;       // "Retry? (Y/N)"; else "Press a key."
  std::vector<int> after;  // the answer to the failure line, and what follows
  bool ends = true;        // the program ends on the failure, before Quit
  std::function<void(Folder&)> on_disk;
  // At the main menu, before `keys`; at the failure line, before `after`.
  std::function<void(Folder&)> at_menu = {};
  std::function<void(Folder&)> at_line = {};
  bool makes_read_only = false;  // needs a file or folder the program cannot write
};

// Whether this system lets the test make a folder read-only (as root: the immutable
// attribute, which not every file system has).
bool can_make_read_only() {
  const testing::TempDir probe;
  const ReadOnly ro(probe.path());
  return ro.done();
}

std::vector<int> typed(std::initializer_list<int> before, std::string_view text,
                       std::initializer_list<int> after) {
  std::vector<int> out(before);
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
  out.insert(out.end(), after);
  return out;
}

// Main menu item 3: a new name, "Zed" as its last name, saved (Y) or discarded (N).
std::vector<int> add_name(int answer) {
  return typed({'3', key::kDown, key::kDown}, "Zed", {key::kDown, key::kEsc, answer});
}

// The top row as the failure handler draws it.
std::string top_row(const std::string& line, bool retry) {
  std::string row = line;
  row.resize(retry ? 65 : 68, ' ');
  row += retry ? "Retry? (Y/N)" : "Press a key.";
  row.resize(80, ' ');
  return row;
}

TEST(HostileFolder, NothingOutsideIsTouchedAndEachFailureSaysWhatAndWhere) {
  std::vector<Case> cases;
  auto book_in_line = [](Folder& f) { EXPECT_EQ(f.out_of_line(), ""); };
  const std::string ro = std::to_string(ReadOnly::error());

  for (const std::string& table : {std::string(kKeywordTable), std::string(kAddressTable)}) {
    cases.push_back({"a table that is a link to a table outside",
                     [table](Folder& f) {
                       fs::copy_file(f.book / table, f.outside / ("COPY_" + table));
                       f.link(table, f.outside / ("COPY_" + table));
                     },
                     {},
                     "open table: cannot open " + table + " errno 40: is a symbolic link",
                     true,
                     {'N'},
                     true,
                     [table](Folder& f) { EXPECT_TRUE(fs::is_symlink(f.book / table)); }});
  }
  cases.push_back({"a table that is a link leading nowhere",
                   [](Folder& f) { f.link(kAddressTable, f.outside / "NOWHERE.DAT"); },
                   {},
                   "create table: cannot create KD_DATA.DAT errno 40: is a...",
                   true,
                   {'N'},
                   true,
                   [](Folder& f) { EXPECT_FALSE(fs::exists(f.outside / "NOWHERE.DAT")); }});
  // The after-add rebuild builds the keyword index first, then the four others.
  for (const std::string& index :
       {std::string(kKeywordIndex), std::string(kLinkIndex), std::string(kFirstNameIndex),
        std::string(kLastNameIndex), std::string(kCompanyIndex)}) {
    const std::string facts = "build index: cannot create " + index + " errno 40";
    cases.push_back({"an index that is a link to a file outside",
                     [index](Folder& f) { f.link(index, f.outside / "DECOY.DAT"); },
                     add_name('Y'),
                     facts + (facts.size() == 46 ? ": is a symbolic..." : ": is a..."),
                     true,
                     {'N'},
                     true,
                     [index](Folder& f) {
                       EXPECT_EQ(fs::read_symlink(f.book / index), f.outside / "DECOY.DAT");
                       // The new name was saved before the rebuild began.
                       EXPECT_EQ(f.last_names().back(), "Zed");
                     }});
  }
  cases.push_back({"an index that is a link leading nowhere",
                   [](Folder& f) { f.link(kLastNameIndex, f.outside / "NOWHERE.NTX"); },
                   add_name('Y'),
                   "build index: cannot create KD_LNAME.NTX errno 40: is a...",
                   true,
                   {'N'},
                   true,
                   [](Folder& f) { EXPECT_FALSE(fs::exists(f.outside / "NOWHERE.NTX")); }});
  cases.push_back({"an index that is a link is read through, for a look-up",
                   [](Folder& f) {
                     fs::rename(f.book / kLastNameIndex, f.outside / kLastNameIndex);
                     f.link(kLastNameIndex, f.outside / kLastNameIndex);
                   },
                   typed({'1', '1'}, "Carter", {key::kEnter, key::kEsc, key::kEsc, '6'}),
                   "",
                   true,
                   {},
                   false,
                   [](Folder& f) { EXPECT_TRUE(fs::is_symlink(f.book / kLastNameIndex)); }});
  cases.push_back({"an index that is a link is never written through, for an edit",
                   [](Folder& f) {
                     fs::rename(f.book / kLastNameIndex, f.outside / kLastNameIndex);
                     f.link(kLastNameIndex, f.outside / kLastNameIndex);
                   },
                   typed({'2', '1'}, "Carter",
                         {key::kEnter, key::kDown, key::kDown, 'Q', key::kDown, key::kEsc}),
                   "write: cannot open KD_LNAME.NTX errno 40: is a symbolic link",
                   true,
                   {'N'},
                   true,
                   [](Folder&) {}});
  cases.push_back({"an export onto a link to a file outside",
                   [](Folder& f) { f.link("X.TXT", f.outside / "NOTES.TXT"); },
                   typed({'5', '1'}, "X", {key::kEnter}),
                   "copy to text: cannot create X.TXT errno 40: is a symbolic link",
                   true,
                   {'N'},
                   true,
                   [](Folder& f) { EXPECT_TRUE(fs::is_symlink(f.book / "X.TXT")); }});
  cases.push_back(
      {"a link planted at a name a replacement once used, then a deletion",
       [](Folder& f) { f.link("KD_DATA.DAT.kdnew", f.outside / "DECOY.DAT"); },
       typed({'4', '1'}, "Brown", {key::kEnter, key::kEsc, 'Y', key::kEsc, '6'}),
       "",
       true,
       {},
       false,
       [&](Folder& f) {
         EXPECT_EQ(f.last_names(), (std::vector<std::string>{"Adams", "Carter", "Davis"}));
         EXPECT_FALSE(fs::is_symlink(f.book / kAddressTable));
         EXPECT_EQ(fs::read_symlink(f.book / "KD_DATA.DAT.kdnew"), f.outside / "DECOY.DAT");
         book_in_line(f);
       }});
  cases.push_back({"a table that cannot be written",
                   [](Folder& f) { ASSERT_TRUE(f.read_only(f.book / kAddressTable)); },
                   {},
                   "open table: cannot open KD_DATA.DAT errno " + ro,
                   true,
                   {'N'},
                   true,
                   [](Folder&) {},
                   {},
                   {},
                   true});
  cases.push_back({"a folder made read-only while the program runs, then writable again",
                   [](Folder&) {},
                   {'3'},
                   "append: cannot create KD_CHNG.MRK errno " + ro,
                   true,
                   typed({'Y', key::kDown, key::kDown}, "Zed", {key::kDown, key::kEsc, 'Y', '6'}),
                   false,
                   [&](Folder& f) {
                     EXPECT_EQ(f.last_names().back(), "Zed");
                     book_in_line(f);
                   },
                   [](Folder& f) { ASSERT_TRUE(f.read_only(f.book)); },
                   [](Folder& f) { f.frozen.clear(); },
                   true});
  cases.push_back({"records past the header's count",
                   [](Folder& f) {
                     std::string bytes = file_bytes(f.book / kAddressTable);
                     bytes[4] = 2;
                     write_file(f.book / kAddressTable, bytes);
                   },
                   add_name('Y'),
                   "",
                   true,
                   {'6'},
                   false,
                   [&](Folder& f) {
                     EXPECT_EQ(f.last_names(), (std::vector<std::string>{"Adams", "Brown", "Carter",
                                                                         "Davis", "Zed"}));
                     book_in_line(f);
                   }});
  cases.push_back({"a header length with one bit flipped (1057 read as 1073)",
                   [](Folder& f) {
                     std::string bytes = file_bytes(f.book / kAddressTable);
                     ASSERT_EQ(bytes[8], 0x21);
                     bytes[8] = 0x31;
                     write_file(f.book / kAddressTable, bytes);
                   },
                   {},
                   "open table: corrupt KD_DATA.DAT: records do not line up",
                   false,
                   {' '},
                   true,
                   [](Folder&) {}});
  cases.push_back(
      {"a record another tool marked, then a new name discarded",
       [](Folder& f) {
         std::string bytes = file_bytes(f.book / kAddressTable);
         bytes[1057 + 517] = '*';  // record 2
         write_file(f.book / kAddressTable, bytes);
         f.planted = files_under(f.book);
       },
       add_name('N'),
       "",
       true,
       {'6'},
       false,
       [](Folder& f) {
         // The records, their count, every index and the keyword table as they were; only
         // the header's date of change may differ.
         for (const auto& [path, bytes] : files_under(f.book)) {
           const std::string& was = f.planted[path];
           if (path.filename() == kAddressTable) {
             EXPECT_EQ(bytes.substr(4), was.substr(4));
           } else {
             EXPECT_EQ(bytes, was) << path;
           }
         }
         EXPECT_EQ(f.last_names(), (std::vector<std::string>{"Adams", "Brown", "Carter", "Davis"}));
         RecordStore store(f.book);
         store.open_table(kAddressTable);
         store.go_to(2);
         EXPECT_TRUE(store.deleted());
         store.go_to(3);
         EXPECT_EQ(store.number("COMMON"), 3.0);
       }});

  const bool read_only_here = can_make_read_only();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.makes_read_only && !read_only_here) {
      std::cout << "[ SKIPPED  ] " << c.what
                << ": no way to make a file or folder read-only here (as root, the file "
                   "system has no immutable attribute)\n";
      continue;
    }
    Folder f;
    c.plant(f);
    const auto outside_before = files_under(f.outside);
    const auto book_before = files_under(f.book);
    bool ended = false;
    {
      testing::Term term;
      RecordStore store(f.book);
      Session s(term.terminal(), store);
      install_store_failure_handler(s);
      term.keys({' '});
      if (c.at_menu) term.check([&] { c.at_menu(f); });
      for (int k : c.keys) term.keys({k});
      if (!c.line.empty()) {
        term.check([&] {
          EXPECT_EQ(term.row(0, 0, 79), top_row(c.line, c.retry));
          if (c.at_line) c.at_line(f);
        });
      }
      for (int k : c.after) term.keys({k});
      ASSERT_TRUE(term.completes([&] {
        try {
          KARDOLIN(s);
        } catch (const ProgramEnd&) {
          ended = true;
        }
      }));
      EXPECT_EQ(ended, c.ends);
      if (!c.ends) {
        EXPECT_EQ(term.row(1, 0, 25), "Thanks For Using Kardolin!");
      }
    }
    f.frozen.clear();
    EXPECT_EQ(files_under(f.outside), outside_before) << "a file outside the folder changed";
    if (c.ends && c.keys.empty()) {
      EXPECT_EQ(files_under(f.book), book_before) << "refused at start-up, yet changed";
    }
    c.on_disk(f);
  }
}

}  // namespace
}  // namespace kd
