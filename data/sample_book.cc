/*
 * Fills newly created tables with made-up entries. write_sample_book creates both tables, then
 * appends one address record per entry and fills its fields from fixed word lists. Every choice
 * comes from one Rng seeded once, so each draw depends on all the draws before it. Adding,
 * removing or reordering a single draw changes every record after it, even with the same seed. The
 * keyword table is created but never written, and the store closes both tables at the end.
 */
#include "data/sample_book.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "data/tables.h"
#include "platform/record_store/record_store.h"

namespace kd {
namespace {

// A small deterministic generator (splitmix64): the same book on every machine, which
// the standard distributions do not promise.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state moves on by a fixed step on each call and wraps modulo 2^64, as unsigned
    // arithmetic does. The shifts and multiplies below only scramble that counter into the
    // returned value.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // below(100) yields 0..99, so chance(30) holds for 30 of the 100 values. chance(0) never holds
  // and chance(100) always does.
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  // Skewed towards the front of a list, so that common names repeat often.
  std::size_t skewed(std::size_t n) {
    // This is the smaller of two draws. For n = 4, index 0 comes out 7 times in 16 (1 - (3/4)^2),
    // while index 3 comes out once, since both draws must be 3. n must be above zero, because
    // below divides by it.
    const std::size_t a = below(n);
    const std::size_t b = below(n);
    return a < b ? a : b;
  }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& list) {
    return list[below(N)];
  }

 private:
  std::uint64_t state_;
};

// Used with skewed, so the names near the front repeat more often than those at the back.
constexpr std::array<std::string_view, 60> kFirst = {
    "James",   "Mary",      "John",    "Patricia",  "Robert",  "Jennifer", "Michael", "Linda",
    "William", "Elizabeth", "David",   "Barbara",   "Richard", "Susan",    "Joseph",  "Jessica",
    "Thomas",  "Sarah",     "Charles", "Karen",     "Chris",   "Nancy",    "Daniel",  "Lisa",
    "Matthew", "Betty",     "Anthony", "Margaret",  "Mark",    "Sandra",   "Donald",  "Ashley",
    "Steven",  "Kimberly",  "Paul",    "Emily",     "Andrew",  "Donna",    "Joshua",  "Michelle",
    "Kenneth", "Carol",     "Kevin",   "Amanda",    "Brian",   "Dorothy",  "George",  "Melissa",
    "Timothy", "Deborah",   "Ronald",  "Stephanie", "Edward",  "Rebecca",  "Jason",   "Sharon",
    "Jeffrey", "Laura",     "Ryan",    "Cynthia"};

// The last few entries have lower-case particles, an apostrophe or an inner capital. Their
// upper-case forms differ in more than the first letter, which tests the case-free last-name key.
constexpr std::array<std::string_view, 80> kLast = {
    "Smith",    "Johnson",    "Williams", "Brown",     "Jones",    "Garcia",     "Miller",
    "Davis",    "Rodriguez",  "Martinez", "Hernandez", "Lopez",    "Gonzalez",   "Wilson",
    "Anderson", "Thomas",     "Taylor",   "Moore",     "Jackson",  "Martin",     "Lee",
    "Perez",    "Thompson",   "White",    "Harris",    "Sanchez",  "Clark",      "Ramirez",
    "Lewis",    "Robinson",   "Walker",   "Young",     "Allen",    "King",       "Wright",
    "Scott",    "Torres",     "Nguyen",   "Hill",      "Flores",   "Green",      "Adams",
    "Nelson",   "Baker",      "Hall",     "Rivera",    "Campbell", "Mitchell",   "Carter",
    "Roberts",  "Gomez",      "Phillips", "Evans",     "Turner",   "Diaz",       "Parker",
    "Cruz",     "Edwards",    "Collins",  "Reyes",     "Stewart",  "Morris",     "Morales",
    "Murphy",   "Cook",       "Rogers",   "Gutierrez", "Ortiz",    "Morgan",     "Cooper",
    "Peterson", "Bailey",     "Reed",     "Kelly",     "Howard",   "McAllister", "O'Brien",
    "van Dyke", "de la Cruz", "MacLeod"};

// A company is a stem, a blank and a kind, giving 40 × 24 = 960 names. The longest, "Silverline
// Dental Group", is 23 characters and fits the 30-character COMPANY field.
constexpr std::array<std::string_view, 40> kCompanyStem = {
    "Acme",       "Northwind", "Blue Ridge", "Summit",    "Pioneer",    "Harbor",   "Keystone",
    "Silverline", "Redwood",   "Lakeside",   "Granite",   "Evergreen",  "Beacon",   "Riverside",
    "Falcon",     "Maple",     "Crescent",   "Orion",     "Liberty",    "Cedar",    "Atlas",
    "Meridian",   "Sterling",  "Hillcrest",  "Westfield", "Cobalt",     "Juniper",  "Prairie",
    "Anchor",     "Vanguard",  "Bright",     "Union",     "Tri-County", "Eastgate", "Apex",
    "Frontier",   "Heritage",  "Coastal",    "Metro",     "Golden"};

constexpr std::array<std::string_view, 24> kCompanyKind = {
    "Plumbing",   "Insurance", "Dental Group", "Motors",      "Hardware", "Bakery",
    "Printing",   "Realty",    "Law Offices",  "Electric",    "Roofing",  "Travel",
    "Accounting", "Florists",  "Landscaping",  "Auto Repair", "Pharmacy", "Books",
    "Consulting", "Catering",  "Veterinary",   "Architects",  "Cleaners", "Supply Co."};

// With a house number of up to four digits, the longest line is "9899 Washington Ave" at 19
// characters.
constexpr std::array<std::string_view, 30> kStreet = {
    "Main St",        "Oak Ave",      "Maple Dr",    "Cedar Ln",     "Park Blvd", "Elm St",
    "Washington Ave", "Lake Rd",      "Hill St",     "Pine St",      "2nd Ave",   "3rd St",
    "Sunset Blvd",    "River Rd",     "Church St",   "Highland Ave", "Mill Rd",   "Spring St",
    "Center St",      "Forest Dr",    "Broadway",    "Market St",    "Union St",  "Walnut St",
    "Chestnut St",    "Jefferson Rd", "Lincoln Way", "Madison Ave",  "Front St",  "Bay Rd"};

constexpr std::array<std::string_view, 30> kCity = {
    "Springfield", "Riverton",   "Fairview", "Greenville", "Franklin", "Clinton",
    "Georgetown",  "Salem",      "Madison",  "Arlington",  "Ashland",  "Burlington",
    "Chester",     "Dayton",     "Dover",    "Hudson",     "Kingston", "Lexington",
    "Milton",      "Newport",    "Oxford",   "Plymouth",   "Richmond", "Shelby",
    "Troy",        "Union City", "Vernon",   "Winchester", "Auburn",   "Bristol"};

constexpr std::array<std::string_view, 20> kState = {
    "Ohio",     "Texas",    "California", "New York",  "Florida",  "Illinois", "Georgia",
    "Virginia", "Michigan", "Oregon",     "Maine",     "Vermont",  "Kentucky", "Iowa",
    "Nevada",   "Arizona",  "Colorado",   "Tennessee", "Missouri", "Indiana"};

// The longest note, "Answering svc", is 13 characters, so it fits the 14-character PHn_NOTE
// fields.
constexpr std::array<std::string_view, 12> kPhoneNote = {
    "Home",      "Office",       "Mobile",      "Fax",         "Work",      "Pager",
    "After 6pm", "Summer house", "Direct line", "Switchboard", "Car phone", "Answering svc"};

// With the optional region letter, 100 stems give 500 upper-case keywords. The longest,
// "ELECTRICIAN D", is 13 characters and fits the 15-character KEYn fields.
constexpr std::array<std::string_view, 100> kKeywordStem = {
    "CLIENT",    "SUPPLIER",   "FRIEND",    "FAMILY",    "GOLF",       "TENNIS",    "CHURCH",
    "SCHOOL",    "DOCTOR",     "DENTIST",   "LAWYER",    "ACCOUNTANT", "PLUMBER",   "ELECTRICIAN",
    "CARPENTER", "PAINTER",    "ROOFER",    "MECHANIC",  "BANK",       "INSURANCE", "REALTOR",
    "NEIGHBOR",  "COLLEGE",    "ALUMNI",    "BOOK CLUB", "CHESS",      "SAILING",   "FISHING",
    "HIKING",    "CHOIR",      "ORCHESTRA", "THEATRE",   "VOLUNTEER",  "CHARITY",   "PTA",
    "SOCCER",    "BASEBALL",   "HOCKEY",    "SKIING",    "CYCLING",    "RUNNING",   "YOGA",
    "GARDEN",    "CATERER",    "FLORIST",   "PRINTER",   "VENDOR",     "PROSPECT",  "LEAD",
    "PARTNER",   "INVESTOR",   "PRESS",     "MEDIA",     "RADIO",      "TV",        "NEWSPAPER",
    "XMAS CARD", "BIRTHDAY",   "WEDDING",   "REUNION",   "HOLIDAY",    "TRAVEL",    "AIRLINE",
    "HOTEL",     "RESTAURANT", "WINE",      "COOKING",   "BAKING",     "PETS",      "VET",
    "KENNEL",    "HORSE",      "STABLE",    "FARM",      "MARKET",     "COMPUTER",  "SOFTWARE",
    "HARDWARE",  "NETWORK",    "PRINTING",  "SHIPPING",  "COURIER",    "TAXI",      "MOVERS",
    "STORAGE",   "CLEANING",   "SECURITY",  "ALARM",     "LOCKSMITH",  "GLAZIER",   "TAILOR",
    "SHOES",     "BARBER",     "SALON",     "GYM",       "POOL",       "CLUB",      "COMMITTEE",
    "BOARD",     "ARCHIVE"};

std::string keyword(Rng& rng) {
  std::string k(kKeywordStem[rng.skewed(kKeywordStem.size())]);
  // A few hundred in all: some keywords carry a region letter.
  if (rng.chance(30)) {
    k += ' ';
    // below(4) is 0..3, so the region letter is A, B, C or D.
    k += static_cast<char>('A' + rng.below(4));
  }
  // Typed in lower or mixed case now and then: the keyword index orders without case.
  if (rng.chance(10)) {
    // Lowers every letter, so "GOLF B" becomes "golf b".
    for (char& c : k) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  } else if (rng.chance(10)) {
    for (std::size_t i = 1; i < k.size(); ++i) {
      // A capital keeps its case only at the start or after a blank, so "BOOK CLUB A" becomes
      // "Book Club A".
      if (k[i] >= 'A' && k[i] <= 'Z' && k[i - 1] != ' ') k[i] = static_cast<char>(k[i] - 'A' + 'a');
    }
  }
  return k;
}

// Returns text, not a number, so leading zeros stay and a ZIP is always exactly n characters.
std::string digits(Rng& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng.below(10));
  return s;
}

std::string upper(std::string_view s) {
  std::string out(s);
  // Only ASCII a-z change; other characters pass through, so "O'Brien" becomes "O'BRIEN".
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return out;
}

}  // namespace

void write_sample_book(const std::filesystem::path& folder, std::uint32_t entries,
                       std::uint64_t seed) {
  // Each store call acts on the selected work area. B stays selected from here on, so every append
  // and replace below goes to the address table.
  RecordStore store(folder);
  store.select(Area::kA);
  store.create_table(kKeywordTable, default_keyword_fields());
  store.select(Area::kB);
  store.create_table(kAddressTable, default_address_fields());
  store.open_table(kAddressTable);

  Rng rng(seed);
  // With entries = 0, the address table stays empty.
  for (std::uint32_t n = 1; n <= entries; ++n) {
    // Any field not replaced below stays blank.
    store.append_blank();
    const bool person = rng.chance(85);
    // A company is drawn for every non-person and for a quarter of the persons: 0.15 + 0.85 × 0.25
    // ≈ 36%. Every record therefore has a last name or a company. The second chance is drawn only
    // for persons.
    const bool company = !person || rng.chance(25);
    if (person) {
      std::string last(kLast[rng.skewed(kLast.size())]);
      if (rng.chance(3)) last = upper(last);  // typed in capitals now and then
      // About 3 persons in 100 get no first name.
      if (rng.chance(97)) store.replace("FIRSTNAME", kFirst[rng.skewed(kFirst.size())]);
      store.replace("LASTNAME", last);
    }
    if (company) {
      std::string c(rng.pick(kCompanyStem));
      c += ' ';
      c += rng.pick(kCompanyKind);
      store.replace("COMPANY", c);
    }
    // About 8 records in 100 get no address. ADDRESS2 and ZIP2 appear only inside this branch.
    if (rng.chance(92)) {
      store.replace("ADDRESS1",
                    std::to_string(1 + rng.below(9899)) + " " + std::string(rng.pick(kStreet)));
      if (rng.chance(15))
        store.replace("ADDRESS2", "Suite " + std::to_string(100 + rng.below(900)));
      store.replace("CITY", rng.pick(kCity));
      store.replace("STATE", rng.pick(kState));
      store.replace("ZIP1", digits(rng, 5));
      if (rng.chance(40)) store.replace("ZIP2", digits(rng, 4));
    }
    // 0..3 phone groups are filled from PH1 onward, matching the table's three groups.
    const int phones = static_cast<int>(rng.below(4));
    for (int p = 1; p <= phones; ++p) {
      const std::string prefix = "PH" + std::to_string(p) + "_";
      store.replace(prefix + "AREA", digits(rng, 3));
      store.replace(prefix + "EX", digits(rng, 3));
      store.replace(prefix + "NO", digits(rng, 4));
      if (rng.chance(70)) store.replace(prefix + "NOTE", rng.pick(kPhoneNote));
    }
    const int year = 1988 + static_cast<int>(rng.below(38));
    const int month = 1 + static_cast<int>(rng.below(12));
    // The day stops at 28, so every month gives a valid date, February included.
    const int day = 1 + static_cast<int>(rng.below(28));
    // Month and day take two digits each after the year, so month 3 and day 7 follow it as 0307 in
    // the eight-digit value.
    store.replace_date("UPDATED", std::to_string(year * 10000 + month * 100 + day));
    const int keywords = static_cast<int>(rng.below(7));
    for (int k = 0; k < keywords; ++k) {
      // Keywords sit in scattered slots now and then, not always from KEY1 on.
      const int slot = rng.chance(80) ? k + 1 : 1 + static_cast<int>(rng.below(6));
      store.replace("KEY" + std::to_string(slot), keyword(rng));
    }
    if (rng.chance(30))
      store.replace("NOTE1", "Met at the " + std::string(rng.pick(kCity)) + " fair");
    if (rng.chance(10)) store.replace("NOTE2", "Prefers calls in the morning");
    // COMMON is a numeric field, so the record number is passed as a double.
    store.replace("COMMON", static_cast<double>(n));
  }
  store.close_all();
}

}  // namespace kd
