// The keyword rule as a table: one address record's values -> the entries it yields; and
// its two forms on one whole book: the keyword table appended entry by entry through the
// store's fields, by KD_KEY1, and by the derivation that rides on a rebuild's pass, byte
// for byte the same files.
#include "data/keyword_rule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/keyword_rebuild.h"
#include "data/rebuild.h"
#include "data/tables.h"
#include "screen/session.h"
#include "testing/case_names.h"
#include "testing/temp_dir.h"
#include "testing/term.h"

namespace kd {
namespace {

// Values at the default widths: first name 20, last name 25, company 30, keywords 15.
std::string w(std::string_view s, std::size_t width) {
  std::string out(s);
  out.resize(width, ' ');
  return out;
}

AddressNames record(double common, std::string_view company, std::string_view first,
                    std::string_view last, std::array<std::string_view, 6> keys) {
  AddressNames r;
  r.common = common;
  r.company = w(company, 30);
  r.first = w(first, 20);
  r.last = w(last, 25);
  for (std::size_t n = 0; n < 6; ++n) r.keys[n] = w(keys[n], 15);
  return r;
}

struct RuleCase {
  const char* what;
  AddressNames in;
  std::vector<KeywordEntry> out;
};

class KeywordRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(KeywordRule, YieldsTheseEntriesInThisOrder) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(keyword_entries(c.in), c.out) << c.what;
}

const std::string kSmithJohn = "Smith, " + w("John", 20);
const std::string kAcme = w("Acme Plumbing", 30);

INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordRule,
    ::testing::Values(
        RuleCase{"first and last name only",
                 record(3, "", "John", "Smith", {"GOLF", "", "", "", "", ""}),
                 {{3, w("GOLF", 15), kSmithJohn}}},
        RuleCase{"company only",
                 record(4, "Acme Plumbing", "", "", {"CLIENT", "SUPPLIER", "", "", "", ""}),
                 {{4, w("CLIENT", 15), kAcme}, {4, w("SUPPLIER", 15), kAcme}}},
        RuleCase{"person and company, keywords in KEY1 and KEY3: person entries first",
                 record(7, "Acme Plumbing", "John", "Smith", {"GOLF", "", "CLIENT", "", "", ""}),
                 {{7, w("GOLF", 15), kSmithJohn},
                  {7, w("CLIENT", 15), kSmithJohn},
                  {7, w("GOLF", 15), kAcme},
                  {7, w("CLIENT", 15), kAcme}}},
        RuleCase{"no name and no company, whatever the keywords",
                 record(2, "", "", "", {"GOLF", "CLIENT", "", "", "", ""}),
                 {}},
        RuleCase{"keywords only in the last slots",
                 record(9, "", "Ann", "Lee", {"", "", "", "", "CHESS", "CHOIR"}),
                 {{9, w("CHESS", 15), "Lee, " + w("Ann", 20)},
                  {9, w("CHOIR", 15), "Lee, " + w("Ann", 20)}}},
        RuleCase{"a keyword that begins with two blanks is blank",
                 record(5, "", "Ann", "Lee", {"  HIDDEN", " X", "", "", "", ""}),
                 {{5, w(" X", 15), "Lee, " + w("Ann", 20)}}},
        RuleCase{"equal keywords give equal entries",
                 record(6, "", "Ann", "Lee", {"GOLF", "GOLF", "", "", "", ""}),
                 {{6, w("GOLF", 15), "Lee, " + w("Ann", 20)},
                  {6, w("GOLF", 15), "Lee, " + w("Ann", 20)}}},
        RuleCase{"first name only: the name begins with \", \"",
                 record(8, "", "Cher", "", {"MUSIC", "", "", "", "", ""}),
                 {{8, w("MUSIC", 15), ", " + w("Cher", 20)}}},
        RuleCase{"last name only: \", \" and blanks follow it",
                 record(10, "", "", "Prince", {"MUSIC", "", "", "", "", ""}),
                 {{10, w("MUSIC", 15), "Prince, " + w("", 20)}}},
        RuleCase{"a name of two leading blanks is blank, one leading blank is present",
                 record(11, "  Hidden Co", "", " X", {"K", "", "", "", "", ""}),
                 {{11, w("K", 15), " X, " + w("", 20)}}},
        RuleCase{"no keyword: nothing",
                 record(12, "Acme Plumbing", "John", "Smith", {"", "", "", "", "", ""}),
                 {}}),
    testing::NamedByWhat());

TEST(BlankTest, LooksAtTheFirstTwoCharactersOnly) {
  EXPECT_FALSE(is_present("  "));
  EXPECT_FALSE(is_present("  x"));
  EXPECT_TRUE(is_present(" x"));
  EXPECT_TRUE(is_present("x "));
  EXPECT_TRUE(is_present("x"));
}

// ---- both forms of the rule on one book

// Odd widths on both sides: a link number of five digits going into one of eight with a
// decimal, keywords longer than the keyword field, display names longer than theirs.
const std::vector<FieldInfo> kAddressFields = {
    {"COMMON", 'N', 5, 0},   {"COMPANY", 'C', 12, 0}, {"FIRSTNAME", 'C', 8, 0},
    {"LASTNAME", 'C', 9, 0}, {"KEY1", 'C', 15, 0},    {"KEY2", 'C', 15, 0},
    {"KEY3", 'C', 15, 0},    {"KEY4", 'C', 15, 0},    {"KEY5", 'C', 15, 0},
    {"KEY6", 'C', 15, 0},    {"NOTE1", 'C', 7, 0}};
const std::vector<FieldInfo> kKeywordFields = {
    {"NAME", 'C', 16, 0}, {"COMMON", 'N', 8, 1}, {"KEYWORD", 'C', 10, 0}};

struct BookRecord {
  const char* company;
  const char* first;
  const char* last;
  std::array<const char*, 6> keys;
  bool deleted = false;
};

// Every case of the rule at least once, then enough ordinary records that the derived
// records (35 bytes each) pass one megabyte, a batch of the derivation's appends.
std::vector<BookRecord> odd_book() {
  std::vector<BookRecord> book = {
      {"", "", "", {"ORPHAN", "", "", "", "", ""}},
      {"", "A", "", {"ONE", "", "", "", "", ""}},
      {"", "", " B", {"two", "", "", "", "", ""}},
      {"  Hidden", "  x", "  y", {"NONE", "", "", "", "", ""}},
      {"Acme Plumbing Co", "", "", {"K1", "K2", "K3", "K4", "K5", "K6"}},
      {"Beacon", "Maximilian", "Oppenheimer", {"a", "b", "c", "d", "e", "f"}},
      {"Zeta", "Ann", "Lee", {"GONE", "", "", "", "", ""}, true},
      {"", "Cy", "Dow", {"  HIDDEN", " X", "", "", "", ""}},
      {"", "Eve", "Fox", {"SAME", "SAME", "", "", "", "very long keyword"}},
      {"Ivy", "", "", {"", "", "", "", "", ""}},
  };
  for (int r = 0; r < 6000; ++r) {
    book.push_back({r % 3 == 2 ? "" : "Firm",
                    r % 5 == 0 ? "" : "Gil",
                    "Hart",
                    {"alpha", r % 2 == 0 ? "beta" : "", "gamma", "", "", "omega"},
                    r % 97 == 0});
  }
  return book;
}

// The book's folder: both tables, link numbers out of step with the record numbers.
void write_odd_book(const std::filesystem::path& dir) {
  RecordStore db(dir);
  db.select(Area::kA);
  db.create_table(kKeywordTable, kKeywordFields);
  db.select(Area::kB);
  db.create_table(kAddressTable, kAddressFields);
  db.open_table(kAddressTable);
  for (const BookRecord& r : odd_book()) {
    db.append_blank();
    db.replace("COMMON", static_cast<double>(db.recno() + 40));
    db.replace("COMPANY", r.company);
    db.replace("FIRSTNAME", r.first);
    db.replace("LASTNAME", r.last);
    for (std::size_t n = 0; n < 6; ++n) db.replace("KEY" + std::to_string(n + 1), r.keys[n]);
    db.replace("NOTE1", "note");
    if (r.deleted) db.mark_deleted();
  }
}

// The keyword table as the rule says it is made: per visible address record, its entries
// appended one by one through the store's fields; then its index built from the table.
void derive_entry_by_entry(Session& s) {
  RecordStore& db = s.store;
  db.select(Area::kA);
  db.open_table(kKeywordTable);
  db.zap();
  db.select(Area::kB);
  db.open_table(kAddressTable);
  for (db.go_top(); !db.eof(); db.skip(1)) {
    add_keyword_entries_of_current(db);
    db.select(Area::kB);
  }
  db.select(Area::kA);
  db.build_index(kKeywordKey, kKeywordIndex);
  db.select(Area::kB);
}

std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A table's bytes with its date of last update left out.
std::string undated(std::string table) {
  if (table.size() >= 4) table.replace(1, 3, "   ");
  return table;
}

// A copy of the book, run through `derive` as the program runs it.
struct Derived {
  testing::TempDir dir;
  std::string table;
  std::string index;
  std::uint32_t entries = 0;
};

void derive(const std::filesystem::path& book, Derived& out,
            const std::function<void(Session&)>& how) {
  for (const auto& e : std::filesystem::directory_iterator(book)) {
    std::filesystem::copy_file(e.path(), out.dir.path() / e.path().filename());
  }
  {
    RecordStore db(out.dir.path());
    testing::Term term;
    Session s(term.terminal(), db);
    db.set_hide_deleted(true);
    db.select(Area::kA);
    db.open_table(kKeywordTable);
    db.select(Area::kB);
    db.open_table(kAddressTable);
    how(s);
    db.select(Area::kA);
    out.entries = db.reccount();
  }
  out.table = undated(bytes_of(out.dir / kKeywordTable));
  out.index = bytes_of(out.dir / kKeywordIndex);
}

void expect_same_keyword_files(const Derived& got, const Derived& want) {
  EXPECT_GT(want.entries, 30'000u);
  EXPECT_EQ(got.entries, want.entries);
  EXPECT_TRUE(got.table == want.table) << "KD_KEY.DAT differs";
  EXPECT_TRUE(got.index == want.index) << "KD_KEY.NTX differs";
}

class KeywordTableByEachPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    book_ = std::make_unique<testing::TempDir>();
    write_odd_book(book_->path());
  }
  static void TearDownTestSuite() { book_.reset(); }
  static std::unique_ptr<testing::TempDir> book_;
};

std::unique_ptr<testing::TempDir> KeywordTableByEachPath::book_;

TEST_F(KeywordTableByEachPath, KeyOneAndTheEditRebuildsPassGiveTheFilesOfTheRuleEntryByEntry) {
  Derived by_rule;
  derive(book_->path(), by_rule, derive_entry_by_entry);
  Derived by_key_one;
  derive(book_->path(), by_key_one, KD_KEY1);
  expect_same_keyword_files(by_key_one, by_rule);
  Derived by_edit_pass;
  derive(book_->path(), by_edit_pass, [](Session& s) { after_edit_rebuild(s, kCompanyKey); });
  expect_same_keyword_files(by_edit_pass, by_rule);
}

TEST_F(KeywordTableByEachPath, TheDeleteRebuildsPackPassGivesTheFilesOfKeyOneAfterAPack) {
  Derived by_key_one;
  derive(book_->path(), by_key_one, [](Session& s) {
    s.store.select(Area::kB);
    compact_and_renumber(s.store);
    KD_KEY1(s);
  });
  Derived by_pack_pass;
  derive(book_->path(), by_pack_pass, after_delete_rebuild);
  expect_same_keyword_files(by_pack_pass, by_key_one);
}

}  // namespace
}  // namespace kd
