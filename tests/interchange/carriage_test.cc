// Every export brings every stored value back exactly: what a format's own places carry,
// and the exact values the writer adds for the rest, decided without reading back.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tools/interchange/carriage.h"
#include "tools/interchange/formats.h"
#include "tools/interchange/mapping.h"

namespace kd::interchange {
namespace {

constexpr std::string_view kToday = "20240601";

struct Writer {
  Format format;
  VcardVersion version;
  const char* name;
};
constexpr std::array<Writer, 5> kWriters = {{{Format::kVcard, VcardVersion::k40, "vCard 4.0"},
                                             {Format::kVcard, VcardVersion::k30, "vCard 3.0"},
                                             {Format::kCsv, VcardVersion::k40, "CSV"},
                                             {Format::kLdif, VcardVersion::k40, "LDIF"},
                                             {Format::kAbook, VcardVersion::k40, "abook"}}};

// Writes the records, reads them back and fits them again, and compares field by field.
void expect_round_trip(const std::vector<Values>& records, const std::string& what) {
  for (const Writer& w : kWriters) {
    EntryWriter writer(w.format, w.version, default_widths());
    std::string text = writer.begin();
    for (const Values& r : records) text += writer.entry(r, "urn:uuid:x");
    text += writer.end();
    const std::vector<Entry> back = read_entries(w.format, text, "t");
    ASSERT_EQ(back.size(), records.size()) << w.name << " " << what;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Values got = map_entry(back[i], default_widths(), kToday).values;
      for (int f = 0; f < kCommon; ++f) {
        EXPECT_EQ(got[f], records[i][f])
            << w.name << " " << what << " record " << i << " " << field_name(f) << "\n"
            << writer.entry(records[i], "urn:uuid:x");
      }
    }
  }
}

Values record(std::initializer_list<std::pair<Field, std::string>> fields) {
  Values v;
  for (const auto& [f, text] : fields) v[f] = text;
  return v;
}

// Each record holds what some format cannot carry in its own places.
TEST(Carriage, OddValuesComeBackThroughEveryFormat) {
  const std::vector<Values> records = {
      record({{kLastName, "de la Cruz"},
              {kFirstName, "  Ana"},
              {kZip1, "SW1A"},
              {kPh1No, "12a"},
              {kPh2Area, "555"},
              {kPh2Ex, "123"},
              {kPh2No, "4567"},
              {kPh2Note, "After 6pm"},
              {kKey3, "CHESS"},
              {kNote2, "second line only"}}),
      record({{kCompany, "Acme Plumbing"},
              {kPh1Area, "555"},
              {kPh1Ex, "123"},
              {kPh1No, "4567"},
              {kPh1Note, "Fax"},
              {kPh3Note, "no number"}}),
      record({{kLastName, "M\x81ller\x1b"}, {kUpdated, "19991231"}, {kKey1, "A,B;C"}}),
      // Values that begin like an LDIF link or a Google group, list separators inside
      // keywords, an Apple label, a postal code beside a taken ADDRESS2.
      record({{kFirstName, "<Ann>"},
              {kLastName, "Lee"},
              {kAddress1, "<1 Main St>"},
              {kAddress2, "Flat 2"},
              {kZip1, "1234"},
              {kPh1Ex, "555"},
              {kPh1No, "0100"},
              {kPh1Note, "* starred"},
              {kPh2Area, "212"},
              {kPh2Ex, "555"},
              {kPh2No, "0101"},
              {kPh2Note, "_$!<Home>!$_"},
              {kKey1, "* mine"},
              {kKey2, "a:::b"},
              {kKey4, "last"},
              {kNote1, "<html>"},
              {kUpdated, "20230230"}}),
      // Notes that abook joins onto one line and wraps again; numbers of other shapes with
      // no free note line left.
      record({{kLastName, "Van Buren"},
              {kPh1Area, "44"},
              {kPh1Ex, "207"},
              {kPh1No, "9460"},
              {kPh2Ex, "555"},
              {kPh2No, "0102"},
              {kPh2Note, "Home fax"},
              {kNote1, "  indented"},
              {kNote2, "Prefers calls in the morning, or after six"},
              {kNote3, "third"}}),
      // A company alone, and telephones with descriptions only.
      record({{kCompany, " Leading Blank Co"},
              {kPh1Note, "Office"},
              {kPh2Area, "212"},
              {kPh2Ex, "555"},
              {kPh2No, "0103"},
              {kPh2Note, "Mobile"},
              {kPh3Ex, "555"},
              {kPh3No, "0104"},
              {kUpdated, "20240101"}}),
  };
  expect_round_trip(records, "odd");
}

// Records drawn from values chosen to trip one rule or another, in every field.
TEST(Carriage, RandomOddRecordsComeBackThroughEveryFormat) {
  const std::vector<std::string> text = {
      "",       "",     "Plain",    "Two words",        " lead",        "<angle", "* star",
      "a:::b",  "a,b",  "x;y\\z",   "\x81\x94\xE1\xFF", "_$!<Work>!$_", "Home",   "Work",
      "Office", "Fax",  "Home fax", "Mobile",           "Pager",        "tel:",   "12345",
      "1234",   "12 45"};
  const std::vector<std::string> digits = {"", "", "555", "5550", "55", "5a5", " 55", "12345"};
  // (A date field holding no date at all is not carried: the import refuses it.)
  const std::vector<std::string> dates = {"", "19991231", "20230230"};
  std::mt19937 rng(20240601);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  };
  const Widths widths = default_widths();
  std::vector<Values> records;
  for (int i = 0; i < 1500; ++i) {
    Values v;
    for (int f = 0; f < kCommon; ++f) {
      const bool number = (f >= kPh1Area && f <= kPh3Note && phone_note((f - kPh1Area) / 4) != f) ||
                          f == kZip1 || f == kZip2;
      std::string value = f == kUpdated ? pick(dates) : number ? pick(digits) : pick(text);
      value.resize(std::min(value.size(), static_cast<std::size_t>(widths[f])));
      while (!value.empty() && value.back() == ' ') value.pop_back();
      v[f] = value;
    }
    records.push_back(v);
  }
  expect_round_trip(records, "random");
}

// Entries of the usual shape travel in the formats' own places alone.
TEST(Carriage, PlainEntriesNeedNoExactValues) {
  const Values v = record({{kFirstName, "Ann"},
                           {kLastName, "Lee"},
                           {kCompany, "Acme Inc"},
                           {kAddress1, "1 Main St"},
                           {kCity, "Salem"},
                           {kState, "Oregon"},
                           {kZip1, "97301"},
                           {kZip2, "1234"},
                           {kPh1Area, "503"},
                           {kPh1Ex, "555"},
                           {kPh1No, "0100"},
                           {kPh1Note, "Work"},
                           {kPh2Ex, "555"},
                           {kPh2No, "0101"},
                           {kPh2Note, "Home"},
                           {kUpdated, "20230517"},
                           {kNote1, "Met at the fair"}});
  for (Format f : {Format::kVcard, Format::kCsv, Format::kLdif}) {
    EXPECT_EQ(needs_exact(f, v, default_widths()), PerField<bool>{}) << static_cast<int>(f);
  }
  // LDIF has no keywords and names a telephone by its kind only.
  Values more = v;
  more[kKey1] = "GOLF";
  more[kPh1Note] = "Office";
  PerField<bool> want{};
  want[kKey1] = want[kPh1Note] = true;
  EXPECT_EQ(needs_exact(Format::kLdif, more, default_widths()), want);
}

}  // namespace
}  // namespace kd::interchange
