// The four rebuild sequences on small books in temporary folders: the records and their
// COMMON values afterwards, the keyword table's entries in order, the five index files'
// orders against a model, and the state the work areas are left in.
#include "data/rebuild.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/keyword_rebuild.h"
#include "data/tables.h"
#include "tests/data/book.h"

namespace kd {
namespace {

using test::Book;
using test::KeyRow;
using test::Person;

// Six people and, by hand, the keyword entries each yields (link number aside).
const std::vector<Person> kPeople = {
    {"", "John", "Smith", {"CLIENT", "", "GOLF", "", "", ""}},
    {"Acme Plumbing", "mary", "Jones", {"supplier", "", "", "", "", "CLIENT"}},
    {"Beacon Realty", "", "", {"REALTOR", "", "", "", "", ""}},
    {"", "Anna", "smith", {"golf", "", "", "", "", ""}},
    {"", "", "", {"ORPHAN", "", "", "", "", ""}},
    {"Zeta Books", "Carl", "Adams", {"", "", "", "", "", ""}},
};
const std::vector<std::vector<std::pair<std::string, std::string>>> kEntriesOf = {
    {{"CLIENT", "Smith, John"}, {"GOLF", "Smith, John"}},
    {{"supplier", "Jones, mary"},
     {"CLIENT", "Jones, mary"},
     {"supplier", "Acme Plumbing"},
     {"CLIENT", "Acme Plumbing"}},
    {{"REALTOR", "Beacon Realty"}},
    {{"golf", "smith, Anna"}},
    {},
    {},
};

// The keyword table expected for the people left after removing the zero-based indexes
// in `gone`, numbered afresh.
std::vector<KeyRow> expected_rows(const std::vector<std::size_t>& gone = {}) {
  std::vector<KeyRow> rows;
  long number = 0;
  for (std::size_t i = 0; i < kPeople.size(); ++i) {
    if (std::find(gone.begin(), gone.end(), i) != gone.end()) continue;
    ++number;
    for (const auto& [keyword, name] : kEntriesOf[i]) rows.push_back({number, keyword, name});
  }
  return rows;
}

std::vector<Person> without(std::vector<Person> people, std::size_t index) {
  people.erase(people.begin() + static_cast<std::ptrdiff_t>(index));
  return people;
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<long> one_to(std::size_t n) {
  std::vector<long> out;
  for (std::size_t i = 1; i <= n; ++i) out.push_back(static_cast<long>(i));
  return out;
}

// Every index file against the model of the records and keyword entries now in the
// tables; `company_only` for a company index built on "UPPER(COMPANY)".
void expect_indexes_match(Book& b, bool company_only = false) {
  const std::vector<Person> people = b.people();
  EXPECT_EQ(b.order_of(Area::kB, kLastNameIndex), test::by_last_name(people));
  EXPECT_EQ(b.order_of(Area::kB, kFirstNameIndex), test::by_first_name(people));
  EXPECT_EQ(b.order_of(Area::kB, kCompanyIndex),
            company_only ? test::by_company_only(people) : test::by_company(people));
  EXPECT_EQ(b.order_of(Area::kB, kLinkIndex), test::in_record_order(people.size()));
  EXPECT_EQ(b.order_of(Area::kA, kKeywordIndex), test::by_keyword(b.key_rows()));
}

// What KD_KEY1 leaves: "KD_KEY.NTX" the only index of A, B without index at its end and
// current.
void expect_keyword_rebuild_state(RecordStore& db) {
  EXPECT_EQ(db.selected(), Area::kB);
  EXPECT_EQ(db.index_expression(), "");
  EXPECT_TRUE(db.eof());
  db.select(Area::kA);
  EXPECT_EQ(test::upper(db.index_expression()), kKeywordKey);
  db.select(Area::kB);
}

// Marks record `recno` deleted as the delete flow does: with the search index `index`
// open ("" none), standing on the record.
void mark_deleted(Book& b, std::uint32_t recno, std::string_view index) {
  RecordStore& db = b.store;
  db.select(Area::kB);
  if (index.empty()) {
    db.close_indexes();
  } else {
    db.set_indexes({std::string(index)});
  }
  db.go_to(recno);
  db.mark_deleted();
}

// A book whose files are all in line: the rebuild that follows a deletion, run once.
Book& in_line(Book& b) {
  after_delete_rebuild(b.session);
  return b;
}

TEST(KeywordTableRebuild, DerivesTheEntriesInRecordOrderAndLeavesTheAreas) {
  Book b(kPeople);
  // Any state will do: an index open in both areas, B in the middle, A current.
  in_line(b);
  b.store.select(Area::kB);
  b.store.set_indexes({std::string(kLastNameIndex)});
  b.store.go_to(3);
  b.store.select(Area::kA);
  b.store.append_blank();  // a stale entry, gone after the rebuild
  b.store.replace("KEYWORD", "STALE");

  KD_KEY1(b.session);

  expect_keyword_rebuild_state(b.store);
  EXPECT_EQ(b.key_rows(), expected_rows());
  EXPECT_EQ(b.order_of(Area::kA, kKeywordIndex), test::by_keyword(b.key_rows()));
}

TEST(KeywordTableRebuild, LeavesOutRecordsHiddenAsDeleted) {
  Book b(kPeople);
  mark_deleted(b, 2, "");
  KD_KEY1(b.session);
  std::vector<KeyRow> rows = expected_rows({1});
  // Nothing is renumbered here: the entries keep the records' own numbers.
  for (KeyRow& r : rows) r.common += r.common >= 2 ? 1 : 0;
  EXPECT_EQ(b.key_rows(), rows);
}

TEST(KeywordTableRebuild, WithoutKeywordsBuildsAnEmptyIndex) {
  Book b({{"Acme Plumbing", "John", "Smith", {}}, {"", "Ann", "Lee", {"  HIDDEN"}}});
  KD_KEY1(b.session);
  expect_keyword_rebuild_state(b.store);
  EXPECT_TRUE(b.key_rows().empty());
  EXPECT_TRUE(b.order_of(Area::kA, kKeywordIndex).empty());
}

struct DeleteCase {
  std::uint32_t recno;  // the record deleted
  const char* index;    // the search index open when it was marked
};

class AfterDelete : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(AfterDelete, RemovesTheRecordRenumbersAndRebuildsEverything) {
  const DeleteCase& c = GetParam();
  Book b(kPeople);
  in_line(b);
  mark_deleted(b, c.recno, c.index);

  after_delete_rebuild(b.session);

  expect_keyword_rebuild_state(b.store);
  const std::size_t gone = c.recno - 1;
  EXPECT_EQ(b.people(), without(kPeople, gone));
  EXPECT_EQ(b.commons(), one_to(kPeople.size() - 1));
  EXPECT_EQ(b.key_rows(), expected_rows({gone}));
  expect_indexes_match(b);
  // The notice stays for the next screen to overwrite.
  EXPECT_EQ(b.term.row(11, 23, 50), "Please Wait While Reindexing");
}

INSTANTIATE_TEST_SUITE_P(RecordAndOpenIndex, AfterDelete,
                         ::testing::Values(DeleteCase{1, "KD_LNAME.NTX"},
                                           DeleteCase{2, "KD_FNAME.NTX"},
                                           DeleteCase{3, "KD_CNAME.NTX"},
                                           DeleteCase{4, "KD_COMM.NTX"},
                                           DeleteCase{6, "KD_COMM.NTX"}, DeleteCase{5, ""}));

TEST(AfterDelete, RenumbersWhateverTheLinkNumbersWereWithTheLinkIndexOpen) {
  // Link numbers running backwards: a walk in the link index's order would meet records
  // again after their numbers moved them.
  Book b(kPeople);
  RecordStore& db = b.store;
  db.select(Area::kB);
  for (std::uint32_t r = 1; r <= db.reccount(); ++r) {
    db.go_to(r);
    db.replace("COMMON", static_cast<double>(100 - r));
  }
  db.build_index(kLinkKey, kLinkIndex);
  db.go_to(4);
  db.mark_deleted();

  after_delete_rebuild(b.session);

  EXPECT_EQ(b.commons(), one_to(kPeople.size() - 1));
  EXPECT_EQ(b.key_rows(), expected_rows({3}));
  expect_indexes_match(b);
}

TEST(AfterDelete, OfTheOnlyRecordLeavesEverythingEmpty) {
  Book b({kPeople[1]});
  in_line(b);
  mark_deleted(b, 1, kCompanyIndex);

  after_delete_rebuild(b.session);

  EXPECT_EQ(b.store.reccount(), 0u);
  EXPECT_TRUE(b.key_rows().empty());
  for (std::string_view f : {kLastNameIndex, kFirstNameIndex, kCompanyIndex, kLinkIndex}) {
    EXPECT_TRUE(std::filesystem::exists(b.dir / f)) << f;
    EXPECT_TRUE(b.order_of(Area::kB, f).empty()) << f;
  }
  EXPECT_TRUE(b.order_of(Area::kA, kKeywordIndex).empty());
}

// The new-name form's part: the hide-deleted setting off, no index on B, a record
// appended with the next link number.
void append_as_the_form_does(Book& b, const Person& p) {
  RecordStore& db = b.store;
  db.set_hide_deleted(false);
  db.select(Area::kB);
  db.close_indexes();
  double next = 1;
  if (db.reccount() > 0) {
    db.go_bottom();
    next = db.number("COMMON") + 1;
  }
  test::append_people(db, {p}, next);
}

TEST(AfterAdd, AppendsTheNewRecordsEntriesAndBuildsAllFiveIndexes) {
  Book b(kPeople);
  in_line(b);
  const Person added{"Harbor Travel", "Zoe", "Baker", {"", "TRAVEL", "", "", "", "GOLF"}};
  append_as_the_form_does(b, added);

  after_add_rebuild(b.session);

  RecordStore& db = b.store;
  EXPECT_EQ(db.selected(), Area::kB);
  EXPECT_EQ(test::upper(db.index_expression()), kCompanyKey);
  db.select(Area::kA);
  EXPECT_EQ(test::upper(db.index_expression()), kKeywordKey);
  db.select(Area::kB);

  std::vector<KeyRow> rows = expected_rows();
  for (const char* k : {"TRAVEL", "GOLF"}) rows.push_back({7, k, "Baker, Zoe"});
  for (const char* k : {"TRAVEL", "GOLF"}) rows.push_back({7, k, "Harbor Travel"});
  EXPECT_EQ(b.key_rows(), rows);
  std::vector<Person> people = kPeople;
  people.push_back(added);
  EXPECT_EQ(b.people(), people);
  EXPECT_EQ(b.commons(), one_to(7));
  expect_indexes_match(b);
}

TEST(AfterAdd, ABlankNewEntryStaysAndAddsNoKeywordEntry) {
  Book b(kPeople);
  in_line(b);
  append_as_the_form_does(b, Person{});

  after_add_rebuild(b.session);

  std::vector<Person> people = kPeople;
  people.push_back(Person{});
  EXPECT_EQ(b.people(), people);
  EXPECT_EQ(b.key_rows(), expected_rows());
  expect_indexes_match(b);
}

TEST(AfterAdd, OnAnEmptyBookBuildsEveryIndex) {
  Book b({});
  append_as_the_form_does(b, kPeople[0]);
  after_add_rebuild(b.session);
  EXPECT_EQ(b.commons(), one_to(1));
  EXPECT_EQ(b.key_rows(), expected_rows({1, 2, 3, 4, 5}));
  expect_indexes_match(b);
}

TEST(Discard, RemovesTheNewRecordAndLeavesTheOtherFilesAlone) {
  Book b(kPeople);
  in_line(b);
  std::vector<std::string> before;
  const std::vector<std::string_view> untouched = {kKeywordTable, kLastNameIndex, kFirstNameIndex,
                                                   kCompanyIndex, kLinkIndex,     kKeywordIndex};
  b.store.flush();
  for (std::string_view f : untouched) before.push_back(file_bytes(b.dir / f));
  append_as_the_form_does(b, kPeople[0]);
  b.store.go_bottom();
  b.store.mark_deleted();

  discard_new_entry(b.session);

  EXPECT_EQ(b.store.selected(), Area::kB);
  EXPECT_EQ(b.store.reccount(), kPeople.size());
  EXPECT_EQ(b.commons(), one_to(kPeople.size()));
  EXPECT_EQ(b.people(), kPeople);
  for (std::size_t i = 0; i < untouched.size(); ++i) {
    EXPECT_EQ(file_bytes(b.dir / untouched[i]), before[i]) << untouched[i];
  }
  EXPECT_EQ(b.term.row(11, 23, 48), "     Deleting The Entry...");
}

TEST(AfterEdit, FindsAChangedNameUnderItsNewKeyAndRenamesItsEntries) {
  for (std::string_view company_key : {kCompanyKey, kCompanyOnlyKey}) {
    SCOPED_TRACE(std::string(company_key));
    Book b(kPeople);
    in_line(b);
    RecordStore& db = b.store;
    db.select(Area::kB);
    db.set_indexes({std::string(kLastNameIndex)});
    db.go_to(1);
    db.replace("LASTNAME", "Aaronson");

    after_edit_rebuild(b.session, company_key);

    expect_keyword_rebuild_state(b.store);
    db.set_indexes({std::string(kLastNameIndex)});
    db.seek("AARONSON");
    EXPECT_TRUE(db.found());
    EXPECT_EQ(db.recno(), 1u);
    std::vector<KeyRow> rows = expected_rows();
    rows[0].name = rows[1].name = "Aaronson, John";
    EXPECT_EQ(b.key_rows(), rows);
    EXPECT_EQ(b.commons(), one_to(kPeople.size()));
    expect_indexes_match(b, company_key == kCompanyOnlyKey);
  }
}

}  // namespace
}  // namespace kd
