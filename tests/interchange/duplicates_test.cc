// The import's duplicates: who matches whom, how entries gather into groups, and the
// lines that list them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/interchange/duplicates.h"

namespace kd::interchange {
namespace {

// One entry as the matcher sees it. Its Position is {source, number}: the expected lines show
// source 0 as "of the book" and sources 1 and 2 as the names given to write_groups, in order.
struct Taken {
  Position where;
  std::string first, last, company, phone;  // the phone as "area exchange number"
};

// One scenario: its entries are fed in order, then the duplicate count and the written group lines
// are compared.
struct Case {
  const char* what;
  bool skip;  // duplicates are left out of the book
  std::vector<Taken> entries;
  std::size_t duplicates;
  std::string lines;
};

// Fills Values with the name and company, and splits the phone string on blanks into area,
// exchange and number. With fewer than three words the later fields stay empty, so "555 0147"
// fills only the area and the exchange.
std::string run(const Case& c, std::size_t& duplicates) {
  Duplicates d;
  MatchKeys keys;
  for (const Taken& t : c.entries) {
    Values v;
    v[kFirstName] = t.first;
    v[kLastName] = t.last;
    v[kCompany] = t.company;
    std::istringstream phone(t.phone);
    phone >> v[kPh1Area] >> v[kPh1Ex] >> v[kPh1No];
    keys.take(v);
    bool new_group = false;
    // The third argument says whether the entry is imported all the same. new_group comes back
    // true only when this entry opens a group, and only then is the group named.
    d.add(t.where, keys, !c.skip, new_group);
    // A group is named by its first imported duplicate.
    if (new_group) d.name_group("at " + std::to_string(t.where.number));
  }
  // Counts and group lines are read only after matching has stopped.
  d.stop_matching();
  duplicates = d.duplicates();
  std::ostringstream out;
  // Source 1 prints as a.vcf and source 2 as b.csv.
  d.write_groups(out, {"a.vcf", "b.csv"});
  return out.str();
}

TEST(Duplicates, EntriesThatMatchGatherIntoOneLinePerGroup) {
  // In the first case, the book's Ann Lee (5 and 9) and Bo Berg (12 and 14) match each other. Only
  // Ann Lee's group is written, because imported entry 3 joins it, and the count is 1. In the
  // third case, Bob Ray 9 shares Ann Lee's telephone and Bob Ray 2 shares his name, giving a count
  // of 2. Cy Fox, with no area code, matches nobody.
  const std::vector<Case> cases = {
      {"the book's own duplicates show only with an imported one",
       false,
       {{{0, 5}, "Ann", "Lee", "", ""},
        {{0, 9}, "ANN", "LEE", "", ""},
        {{0, 12}, "Bo", "Berg", "", ""},
        {{0, 14}, "bo", "berg", "", ""},
        {{1, 3}, "ann", "  lee", "", ""}},
       1,
       "  at 3: entries 5 and 9 of the book; a.vcf line 3 (the same name and company)\n"},
      {"accents and blanks do not count, a company is part of the name",
       false,
       {{{1, 1},
         "Jos\x82",
         "N\xA3\xA4"
         "ez",
         "",
         ""},
        {{1, 7}, "Jose", "Nunez", "", ""},
        {{1, 9}, "Jose", "Nunez", "Acme", ""},
        {{2, 4}, "", "", "ACME", ""},
        {{2, 5}, "", "", "Ac Me", ""}},
       2,
       "  at 7: a.vcf lines 1 and 7 (the same name and company)\n"
       "  at 5: b.csv lines 4 and 5 (the same name and company)\n"},
      {"a telephone joins entries of other names, and both kinds show",
       false,
       {{{1, 1}, "Ann", "Lee", "", "212 555 0147"},
        {{1, 9}, "Bob", "Ray", "", "212 555 0147"},
        {{2, 2}, "Bob", "Ray", "", ""},
        {{2, 3}, "Cy", "Fox", "", "555 0147"}},
       2,
       "  at 9: a.vcf lines 1 and 9; b.csv line 2 (the same name and company, or telephone "
       "number)\n"},
      {"without a name or seven digits nothing matches",
       false,
       {{{1, 1}, "", "", "", "555 014"}, {{1, 2}, "", "", "", "555 014"}},
       0,
       ""},
      {"an entry left out is matched by no later one",
       true,
       {{{1, 1}, "Ann", "Lee", "", "212 555 0101"},
        {{1, 2}, "Ann", "Lee", "", "212 555 0202"},
        {{1, 3}, "Cy", "Fox", "", "212 555 0202"}},
       1,
       "  at 2: a.vcf lines 1 and 2 (the same name and company)\n"},
      {"an entry imported all the same is matched by later ones",
       false,
       {{{1, 1}, "Ann", "Lee", "", "212 555 0101"},
        {{1, 2}, "Ann", "Lee", "", "212 555 0202"},
        {{1, 3}, "Cy", "Fox", "", "212 555 0202"}},
       2,
       "  at 2: a.vcf lines 1, 2 and 3 (the same name and company, or telephone number)\n"},
  };
  // Each case checks both the written lines and the count, and c.what names the case that failed.
  for (const Case& c : cases) {
    std::size_t duplicates = 0;
    EXPECT_EQ(run(c, duplicates), c.lines) << c.what;
    EXPECT_EQ(duplicates, c.duplicates) << c.what;
  }
}

}  // namespace
}  // namespace kd::interchange
