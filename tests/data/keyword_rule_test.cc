// The keyword rule as a table: one address record's values -> the entries it yields.
#include "data/keyword_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/case_names.h"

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

}  // namespace
}  // namespace kd
