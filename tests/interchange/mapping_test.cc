// One contact fitted to the address table's fields: numbers, postal codes, names, notes,
// and the exact values our exports write where a format has no place for a field.
#include <gtest/gtest.h>

#include "tools/interchange/mapping.h"

namespace kd::interchange {
namespace {

// A fixed date is passed as today, so the Updated value is predictable. An unreadable revision
// falls back to it.
constexpr std::string_view kToday = "20240601";

// Maps with the default field widths; the 25-character last name below comes from them.
Mapped map(const Entry& e) { return map_entry(e, default_widths(), kToday); }

// Matches by prefix, so a test needs only the start of a remark.
bool has_remark(const Mapped& m, std::string_view start) {
  for (const Remark& r : m.remarks) {
    if (r.text.starts_with(start)) return true;
  }
  return false;
}

// Ten digits, with or without "+1" or "tel:", split into three parts. Seven digits fill only the
// exchange and line. Foreign numbers, extensions and too few digits go whole to a note.
TEST(Mapping, NorthAmericanNumbersAreSplitOthersGoToANote) {
  struct Case {
    std::string number;
    std::string area, exchange, line;  // all empty: the number went to a note
  };
  for (const Case& c : std::vector<Case>{
           {"(555) 123-4567", "555", "123", "4567"},
           {"+1 555.123.4567", "555", "123", "4567"},
           {"tel:+1-555-123-4567", "555", "123", "4567"},
           {"15551234567", "555", "123", "4567"},
           {"123-4567", "", "123", "4567"},
           {"+44 20 7946 0958", "", "", ""},
           {"555-123-4567 x12", "", "", ""},
           {"+1-555-123-4567;ext=9", "", "", ""},
           {"12345", "", "", ""},
       }) {
    Entry e;
    e.family = "X";
    e.phones = {Phone{c.number, {"work"}, "", false}};
    const Mapped m = map(e);
    EXPECT_EQ(m.values[kPh1Area], c.area) << c.number;
    EXPECT_EQ(m.values[kPh1Ex], c.exchange) << c.number;
    EXPECT_EQ(m.values[kPh1No], c.line) << c.number;
    // An empty line part means the number was noted: Note1 holds "Phone (Work): number" and
    // Ph1Note stays empty. When split, the type "Work" goes to Ph1Note instead.
    const bool noted = c.line.empty();
    EXPECT_EQ(m.values[kNote1], noted ? "Phone (Work): " + c.number : "") << c.number;
    EXPECT_EQ(m.values[kPh1Note], noted ? "" : "Work") << c.number;
  }
}

// Five- or nine-digit codes, hyphenated or not, fill Zip1 and Zip2, and "USA" adds nothing to
// Address2. Any other code goes with its country into Address2, as in "K1A 0B1 Canada", and a
// country alone goes there too.
TEST(Mapping, UsZipsFillTheZipFieldsOtherCodesGoWithTheCountry) {
  struct Case {
    std::string code, country, zip1, zip2, address2;
  };
  for (const Case& c : std::vector<Case>{
           {"12345", "", "12345", "", ""},
           {"12345-6789", "USA", "12345", "6789", ""},
           {"123456789", "", "12345", "6789", ""},
           {"K1A 0B1", "Canada", "", "", "K1A 0B1 Canada"},
           {"", "France", "", "", "France"},
       }) {
    Entry e;
    e.addresses = {PostalAddress{"", "", "1 Main", "Town", "", c.code, c.country, "", false}};
    const Mapped m = map(e);
    EXPECT_EQ(m.values[kZip1], c.zip1) << c.code;
    EXPECT_EQ(m.values[kZip2], c.zip2) << c.code;
    EXPECT_EQ(m.values[kAddress2], c.address2) << c.code;
  }
}

TEST(Mapping, NamesAndCompanies) {
  Entry person;
  person.formatted_name = "Mary Ann Smith";
  // With only a formatted name, the last word becomes the last name and the rest the first name:
  // "Mary Ann Smith" gives "Mary Ann" and "Smith".
  EXPECT_EQ(map(person).values[kFirstName], "Mary Ann");
  EXPECT_EQ(map(person).values[kLastName], "Smith");

  Entry company;
  company.formatted_name = "Acme Plumbing";
  company.organizations = {"Acme Plumbing", "Second Org"};
  // A formatted name equal to the first organisation makes a company entry: the last name stays
  // empty and the company is filled. Further organisations are remarked as left out.
  const Mapped m = map(company);
  EXPECT_EQ(m.values[kLastName], "");
  EXPECT_EQ(m.values[kCompany], "Acme Plumbing");
  EXPECT_TRUE(has_remark(m, "left out: further organisation \"Second Org\""));

  Entry longer;
  longer.family = std::string(30, 'L');
  const Mapped cut = map(longer);
  // Thirty characters are cut to the 25 the last name holds, with a "shortened" remark.
  EXPECT_EQ(cut.values[kLastName], std::string(25, 'L'));
  EXPECT_TRUE(has_remark(cut, "shortened: last name"));
}

// The 66-character note (45 + 1 + 20) wraps at its blank into Note1 and Note2. The e-mail takes
// the next free line, Note3. The URL and birthday then find no free line and are remarked in that
// order.
TEST(Mapping, NotesAreWrappedAndWhatHasNoFieldFillsTheFreeLinesInOrder) {
  Entry e;
  e.notes = {std::string(45, 'a') + " " + std::string(20, 'b')};
  e.emails = {"a@example.com"};
  e.urls = {"https://example.com"};
  e.birthday = "1970-01-01";
  const Mapped m = map(e);
  EXPECT_EQ(m.values[kNote1], std::string(45, 'a'));
  EXPECT_EQ(m.values[kNote2], std::string(20, 'b'));
  EXPECT_EQ(m.values[kNote3], "E-mail: a@example.com");
  EXPECT_TRUE(has_remark(m, "wrapped: a note line of 66 characters"));
  EXPECT_TRUE(has_remark(m, "left out: \"URL: https://example.com\" (no free note line)"));
  EXPECT_TRUE(has_remark(m, "left out: \"Birthday: 1970-01-01\" (no free note line)"));
}

// Categories fill the keyword slots by position, and an empty category leaves its slot empty. The
// seventh has no slot. A revision is written as YYYYMMDD whether it is ISO or LDAP's form, and an
// unreadable one gives today.
TEST(Mapping, KeywordSlotsRevisionDatesAndToday) {
  Entry e;
  e.categories = {"", "GOLF", "", "", "", "", "SEVENTH"};
  e.revision = "2023-02-03T10:00:00Z";
  const Mapped m = map(e);
  EXPECT_EQ(m.values[kKey1], "");
  EXPECT_EQ(m.values[kKey2], "GOLF");
  EXPECT_TRUE(has_remark(m, "left out: keyword \"SEVENTH\""));
  EXPECT_EQ(m.values[kUpdated], "20230203");
  e.revision = "sometime";
  EXPECT_EQ(map(e).values[kUpdated], kToday);
  e.revision = "20221231235959Z";  // LDAP's form
  EXPECT_EQ(map(e).values[kUpdated], "20221231");
}

}  // namespace
}  // namespace kd::interchange
