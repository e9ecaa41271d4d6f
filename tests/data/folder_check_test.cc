// The folder check: silent on a folder the rebuild left in line, and naming the file for
// each way a folder can be out of line.
#include "data/folder_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "data/rebuild.h"
#include "data/tables.h"
#include "platform/record_store/ntx_index.h"
#include "testing/case_names.h"
#include "tests/data/book.h"

namespace kd {
namespace {

using test::Book;
using test::Person;

// Four people whose rebuilt keyword table holds 8 entries: John Smith gives CLIENT and GOLF (2),
// Acme Plumbing gives supplier and CLIENT once for mary Jones and once for the company (4), Beacon
// Realty gives REALTOR (1), and Anna smith gives golf (1).
const std::vector<Person> kPeople = {
    {"", "John", "Smith", {"CLIENT", "", "GOLF", "", "", ""}},
    {"Acme Plumbing", "mary", "Jones", {"supplier", "", "", "", "", "CLIENT"}},
    {"Beacon Realty", "", "", {"REALTOR", "", "", "", "", ""}},
    {"", "Anna", "smith", {"golf", "", "", "", "", ""}},
};

// Joins the problem lines, one per line, for the failure messages; it is empty when the check
// found nothing.
std::string all(const FolderCheck& c) {
  std::string out;
  for (const std::string& p : c.problems) out += p + "\n";
  return out;
}

// True when some problem line begins with the file's name.
bool names(const FolderCheck& c, std::string_view file) {
  // The file's name must be followed at once by a colon, so a line that only mentions the file
  // elsewhere does not count.
  for (const std::string& p : c.problems) {
    if (p.starts_with(std::string(file) + ":")) return true;
  }
  return false;
}

// The totals follow from kPeople: 4 records and 2 + 4 + 1 + 1 = 8 keyword entries.
TEST(FolderCheck, FindsNothingWrongAfterARebuild) {
  Book b(kPeople);
  after_delete_rebuild(b.session);
  const FolderCheck c = check_folder(b.store);
  EXPECT_TRUE(c.ok()) << all(c);
  EXPECT_EQ(c.records, 4u);
  EXPECT_EQ(c.keyword_entries, 8u);
}

// The edit rebuild given kCompanyOnlyKey builds the company index on the company alone, and the
// check must take that form as in line too.
TEST(FolderCheck, AcceptsTheCompanyIndexOnTheCompanyAlone) {
  Book b(kPeople);
  after_edit_rebuild(b.session, kCompanyOnlyKey);
  const FolderCheck c = check_folder(b.store);
  EXPECT_TRUE(c.ok()) << all(c);
}

// A book with no records is rebuilt and checked like any other and must give no problems.
TEST(FolderCheck, OnAnEmptyBookInLine) {
  Book b({});
  after_delete_rebuild(b.session);
  const FolderCheck c = check_folder(b.store);
  EXPECT_TRUE(c.ok()) << all(c);
}

// The link number index as other writers leave it: zero-padded, or with a trailing NUL
// and a key size of 8 for the 7-digit field. The program seeks numbers in all of them,
// so the check accepts them all.
TEST(FolderCheck, AcceptsEveryNumericIndexFormTheProgramReads) {
  // key_size is the key width stored in the built index, and key gives the key bytes for a record
  // number.
  struct Form {
    const char* what;
    int key_size;
    std::function<std::string(std::uint32_t)> key;
  };
  // Right-aligns the digits in seven places, so 3 becomes six blanks then "3".
  auto spaced = [](std::uint32_t n) {
    std::string digits = std::to_string(n);
    return std::string(7 - digits.size(), ' ') + digits;
  };
  // The same width with zeros in front, so 3 becomes "0000003".
  auto zeroed = [](std::uint32_t n) {
    std::string digits = std::to_string(n);
    return std::string(7 - digits.size(), '0') + digits;
  };
  // The NUL forms add one byte after the seven digits, hence the key size of 8.
  const std::vector<Form> forms = {
      {"blank-padded", 7, spaced},
      {"zero-padded", 7, zeroed},
      {"blank-padded with a NUL", 8, [&](std::uint32_t n) { return spaced(n) + '\0'; }},
      {"zero-padded with a NUL", 8, [&](std::uint32_t n) { return zeroed(n) + '\0'; }},
  };
  // Each form gets a fresh, rebuilt book, so no form sees the index another one wrote.
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    Book b(kPeople);
    after_delete_rebuild(b.session);
    // The store is closed before its link index file is replaced on disk.
    b.store.close_all();
    std::vector<NtxEntry> entries;
    // The keys run over record numbers 1 to 4, matching the link numbers the rebuild leaves in
    // COMMON.
    for (std::uint32_t r = 1; r <= kPeople.size(); ++r) entries.push_back({f.key(r), r});
    ASSERT_TRUE(NtxIndex::build(b.dir / kLinkIndex, kLinkKey, f.key_size, 0, entries).ok());
    const FolderCheck c = check_folder(b.store);
    EXPECT_TRUE(c.ok()) << all(c);
  }
}

// what names the test case, apply damages a book the rebuild left in line, and file is the name
// the check must report.
struct Damage {
  const char* what;
  std::function<void(Book&)> apply;
  std::string_view file;  // the file the check must name
};

class FolderCheckFinds : public ::testing::TestWithParam<Damage> {};

// The book is rebuilt, the damage is applied with area B selected and marked records shown, and
// everything is closed so the check reads only what is on disk.
TEST_P(FolderCheckFinds, TheFileOutOfLine) {
  const Damage& d = GetParam();
  Book b(kPeople);
  after_delete_rebuild(b.session);
  b.store.set_hide_deleted(false);
  b.store.select(Area::kB);
  d.apply(b);
  b.store.close_all();

  b.store.set_reading_only(true);  // as kdtool checks: a table it cannot write is read
  const FolderCheck c = check_folder(b.store);
  EXPECT_TRUE(names(c, d.file)) << d.what << "\n" << all(c);
}

// The indexes are closed before the change, so the field changes while the indexes keep the old
// key, which is what puts them out of line.
void in_b(Book& b, std::uint32_t recno, std::string_view field, std::string_view value) {
  b.store.select(Area::kB);
  b.store.close_indexes();
  b.store.go_to(recno);
  b.store.replace(field, value);
}

// Replaces the whole file with these bytes.
void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The table's header states `count` records, whatever the file holds.
void stated_count(Book& b, std::string_view table, unsigned char count) {
  // The store is closed before the header byte is changed under it.
  b.store.close_all();
  std::fstream f(b.dir / table, std::ios::binary | std::ios::in | std::ios::out);
  // Only the byte at offset 4 is rewritten, which is enough for tables as small as these.
  f.seekp(4);
  f.put(static_cast<char>(count));
}

// Each case damages one thing and expects the check to name the one file it affects.
INSTANTIATE_TEST_SUITE_P(
    Damages, FolderCheckFinds,
    ::testing::Values(
        Damage{"an index file missing",
               [](Book& b) { std::filesystem::remove(b.dir / kFirstNameIndex); }, kFirstNameIndex},
        Damage{"an index built on another expression",
               [](Book& b) { b.store.build_index(kFirstNameKey, kLastNameIndex); }, kLastNameIndex},
        Damage{"an index file that is not an index",
               [](Book& b) { write_bytes(b.dir / kCompanyIndex, std::string(3000, 'x')); },
               kCompanyIndex},
        Damage{"a last name changed after the last name index was built",
               [](Book& b) { in_b(b, 1, "LASTNAME", "Aaronson"); }, kLastNameIndex},
        Damage{"a company changed after the company index was built",
               [](Book& b) { in_b(b, 1, "COMPANY", "Zulu Inc"); }, kCompanyIndex},
        Damage{"a first name changed after the first name index was built",
               [](Book& b) { in_b(b, 3, "FIRSTNAME", "Al"); }, kFirstNameIndex},
        Damage{"a record appended after the indexes were built",
               [](Book& b) { test::append_people(b.store, {Person{}}); }, kLinkIndex},
        Damage{"a link number that is not the record number",
               [](Book& b) {
                 // The link index is rebuilt after the change, so it agrees with COMMON, and only
                 // the address table's numbering is wrong.
                 b.store.go_to(2);
                 b.store.replace("COMMON", 9.0);
                 b.store.build_index(kLinkKey, kLinkIndex);
               },
               kAddressTable},
        Damage{"a record marked deleted",
               [](Book& b) {
                 // No record is marked deleted after a rebuild, so a marked record puts the
                 // address table out of line.
                 b.store.go_to(2);
                 b.store.mark_deleted();
               },
               kAddressTable},
        Damage{"a keyword changed without the keyword table rebuild",
               [](Book& b) { in_b(b, 4, "KEY2", "CHESS"); }, kKeywordTable},
        Damage{"a keyword entry too many",
               [](Book& b) {
                 // Repeats record 1's CLIENT entry, giving 9 entries where the rule yields 8.
                 b.store.select(Area::kA);
                 b.store.append_blank();
                 b.store.replace("COMMON", 1.0);
                 b.store.replace("KEYWORD", "CLIENT");
                 b.store.replace("NAME", "Smith, John");
               },
               kKeywordTable},
        Damage{"a header counting fewer records than the address table holds",
               [](Book& b) { stated_count(b, kAddressTable, 2); }, kAddressTable},
        Damage{"a header counting more records than the address table holds",
               [](Book& b) { stated_count(b, kAddressTable, 9); }, kAddressTable},
        Damage{"a header counting fewer keyword entries than the table holds",
               [](Book& b) { stated_count(b, kKeywordTable, 0); }, kKeywordTable},
        Damage{"the address table a symbolic link",
               [](Book& b) {
                 // The contents stay as they were, but a link in the table's place must still be
                 // reported.
                 b.store.close_all();
                 std::filesystem::rename(b.dir / kAddressTable, b.dir / "ELSEWHERE.DAT");
                 std::filesystem::create_symlink("ELSEWHERE.DAT", b.dir / kAddressTable);
               },
               kAddressTable},
        Damage{"an index that is a symbolic link",
               [](Book& b) {
                 // Same as for the table: the index's bytes are intact and only its path is a
                 // link.
                 b.store.close_all();
                 std::filesystem::rename(b.dir / kLastNameIndex, b.dir / "ELSEWHERE.NTX");
                 std::filesystem::create_symlink("ELSEWHERE.NTX", b.dir / kLastNameIndex);
               },
               kLastNameIndex},
        Damage{"the keyword table emptied without its index",
               [](Book& b) {
                 // With the index closed, zap empties the table but leaves the keyword index
                 // holding its old entries, so the check names the index.
                 b.store.select(Area::kA);
                 b.store.close_indexes();
                 b.store.zap();
               },
               kKeywordIndex}),
    testing::NamedByWhat());

}  // namespace
}  // namespace kd
