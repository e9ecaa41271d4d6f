// kdtool import, export and find as a person runs them: real files in, real books out,
// read back through the record store and by other programs' readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/tables.h"
#include "platform/record_store/record_store.h"
#include "platform/terminal/cp437.h"
#include "testing/command.h"
#include "testing/temp_dir.h"
#include "testing/text.h"
#include "tests/tools/run_kdtool.h"

namespace kd {
namespace {

namespace fs = std::filesystem;
using test::kdtool;
using testing::file_bytes;

// KD_SOURCE_DIR comes from the build; each fixture is a file in this folder, named by fixture().
const fs::path kFixtures = fs::path(KD_SOURCE_DIR) / "tests/fixtures/interchange";

std::string fixture(const char* name) { return (kFixtures / name).string(); }

// Removes trailing blanks only. For "ab  " the last non-blank is at index 1, so erasing starts at
// 2. For an all-blank string find_last_not_of gives npos, npos + 1 wraps to 0 and everything is
// erased, giving "".
std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Every record of a book's address table, each as field name -> stored value without
// trailing blanks (COMMON left out: an import numbers the entries afresh), sorted.
using Record = std::map<std::string, std::string>;
// The table is opened in area B. The records are sorted as maps so that two books compare equal
// with == whatever their record order, which makes exports and imports that reorder entries pass.
std::vector<Record> records_of(const fs::path& dir) {
  RecordStore store(dir);
  store.select(Area::kB);
  store.open_table(kAddressTable);
  std::vector<Record> out;
  for (store.go_top(); !store.eof(); store.skip(1)) {
    Record r;
    for (const FieldInfo& f : store.fields()) {
      // An import renumbers COMMON, so keeping it would make every round trip differ.
      if (f.name != "COMMON") r[f.name] = trimmed(store.field(f.name));
    }
    out.push_back(r);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The files of a folder by name, each with a digest of its bytes (a failure then names
// the files that changed without printing them).
std::map<std::string, std::size_t> folder_bytes(const fs::path& dir) {
  // The listing is not recursive, and each file's bytes are reduced to a std::hash value. Two
  // snapshots compare equal only when the same names exist with the same digests, so any added,
  // removed or rewritten file shows up as a difference.
  std::map<std::string, std::size_t> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    files[e.path().filename()] = std::hash<std::string>{}(file_bytes(e.path()));
  }
  return files;
}

TEST(Interchange, EachFormatBringsASampleBookBackFieldForField) {
  const testing::TempDir d;
  const fs::path book = d / "book";
  ASSERT_EQ(kdtool("sample " + book.string() + " --n 2000 --seed 5").status, 0);
  const std::vector<Record> original = records_of(book);
  // "vcard --vcard-version 3.0" passes an extra option to the export, while the import below uses
  // only the first word.
  for (const std::string format : {"vcard", "vcard --vcard-version 3.0", "csv", "ldif", "abook"}) {
    const fs::path file = d / "export";
    const test::Outcome exported =
        kdtool("export " + book.string() + " --format " + format + " --output " + file.string());
    ASSERT_EQ(exported.status, 0) << format << exported.err;
    // Everything before the first space: "vcard --vcard-version 3.0" gives "vcard". The result
    // names both the import format and the book folder, so both vCard runs import into d/vcard.
    const std::string kind = format.substr(0, format.find(' '));
    const test::Outcome imported =
        kdtool("import " + (d / kind).string() + " " + file.string() + " --format " + kind);
    ASSERT_EQ(imported.status, 0) << format << imported.err;
    // All four report counters must be zero, so that no value was reshaped on the way through.
    EXPECT_NE(imported.out.find("stored 2000;"), std::string::npos) << format << imported.out;
    EXPECT_NE(imported.out.find("0 values moved to notes, 0 shortened, 0 transliterated, 0 left "
                                "out"),
              std::string::npos)
        << format;
    // Every field of every entry, apart from COMMON, must match the sampled book.
    EXPECT_TRUE(records_of(d / kind) == original) << format;
    const test::Outcome checked = kdtool("check " + (d / kind).string());
    EXPECT_EQ(checked.status, 0) << format << checked.err;
    // Both vCard runs use d/vcard, so it must be removed. Otherwise the second import would add
    // its 2000 entries to the first book.
    fs::remove_all(d / kind);
  }
}

// Runs tests/tools/read_exports.py; 3 means the reader's module is missing.
int read_with_python(const std::string& kind, const fs::path& file, std::string& out) {
  // The two paths are put inside single quotes for the shell. 2>&1 sends the reader's errors into
  // out, so a failure message reaches the test output.
  const std::string command = "/usr/bin/python3 '" KD_SOURCE_DIR "/tests/tools/read_exports.py' " +
                              kind + " '" + file.string() + "' 2>&1";
  return testing::run_command(command, out);
}

TEST(Interchange, OtherProgramsReadersAcceptTheExports) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 missing";
  const testing::TempDir d;
  const fs::path book = d / "book";
  ASSERT_EQ(kdtool("sample " + book.string() + " --n 400 --seed 9").status, 0);
  // What the readers must find: each entry's names and its telephone digits, as the
  // reader script prints them.
  std::vector<std::string> expected;
  // Builds one line per entry: "last|first|" followed by the sorted digit strings of its up to
  // three telephones, joined by commas. Each digit string is AREA + EX + NO, so "212", "555",
  // "0147" gives "2125550147", and a telephone with all three parts blank is left out.
  for (const Record& r : records_of(book)) {
    std::vector<std::string> numbers;
    for (int n = 1; n <= 3; ++n) {
      const std::string p = "PH" + std::to_string(n) + "_";
      const std::string digits = r.at(p + "AREA") + r.at(p + "EX") + r.at(p + "NO");
      if (!digits.empty()) numbers.push_back(digits);
    }
    std::sort(numbers.begin(), numbers.end());
    // The store holds code page 437 bytes, while the reader script prints UTF-8.
    std::string line =
        cp437_to_utf8(r.at("LASTNAME")) + "|" + cp437_to_utf8(r.at("FIRSTNAME")) + "|";
    for (std::size_t i = 0; i < numbers.size(); ++i) line += (i ? "," : "") + numbers[i];
    expected.push_back(line);
  }
  // The lines are sorted, so the reader's output must list its entries in the same sorted order.
  std::sort(expected.begin(), expected.end());
  std::string expected_text;
  for (const std::string& l : expected) expected_text += l + "\n";

  // abook is exported here only through the round-trip test above; it has no reader in this list.
  for (const auto& [format, reader] :
       std::vector<std::pair<std::string, std::string>>{{"vcard", "vcard"},
                                                        {"vcard --vcard-version 3.0", "vcard"},
                                                        {"csv", "csv"},
                                                        {"ldif", "ldif"}}) {
    const fs::path file = d / "export";
    ASSERT_EQ(
        kdtool("export " + book.string() + " --format " + format + " --output " + file.string())
            .status,
        0);
    std::string out;
    const int status = read_with_python(reader, file, out);
    // Status 3 skips only this format, and the loop goes on to the next.
    if (status == 3) {
      std::cout << "[  SKIPPED ] the Python module for " << reader << " is missing\n";
      continue;
    }
    EXPECT_EQ(status, 0) << format << out;
    EXPECT_EQ(out, expected_text) << format;
  }
}

// A stored entry's expected fields (those not named are blank; UPDATED is not compared
// when the source has no revision date, since it is then the day of the import).
struct Expected {
  std::map<std::string, std::string> fields;
};

// The import must keep the order of the entries in the file, because entries[r - 1] is compared
// with record r. The expected field values use the store's code page bytes, while the report lines
// are UTF-8.
struct FixtureCase {
  const char* file;
  std::vector<Expected> entries;    // in the order of the file
  std::vector<std::string> report;  // lines the report must hold
};

TEST(Interchange, RealWorldFilesAreStoredAsTheirFieldsSayAndReported) {
  const std::vector<FixtureCase> cases = {
      {"google.csv",
       {{{{"FIRSTNAME", "Ana Lucia"},
          {"LASTNAME", "Souza"},
          {"COMPANY", "Caf\x82 Paulista Ltda"},
          {"ADDRESS1", "Rua Augusta 1500"},
          {"ADDRESS2", "01304-001 Brasil"},
          {"CITY", "Sao Paulo"},
          {"STATE", "SP"},
          {"PH1_AREA", "212"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0147"},
          {"PH1_NOTE", "Work"},
          {"KEY1", "Friends"},
          {"KEY2", "Coffee"},
          {"NOTE1", "Loves jazz."},
          {"NOTE2", "Call after lunch."},
          {"NOTE3", "E-mail: ana@example.com.br"}}},
        {{{"FIRSTNAME", "Tom"},
          {"LASTNAME", "Baker"},
          {"PH1_AREA", "212"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0199"},
          {"PH1_NOTE", "Home"},
          {"PH2_AREA", "718"},
          {"PH2_EX", "555"},
          {"PH2_NO", "0123"},
          {"PH2_NOTE", "Home"}}}},
       {"google.csv:2: Souza, Ana Lucia (Caf\u00e9 Paulista Ltda)",
        "  transliterated: city \"S\u00e3o Paulo\" stored as \"Sao Paulo\"",
        "  left out: \"Phone (Mobile): +55 11 91234-5678\" (no free note line)",
        "  left out: Organization Title: Owner"}},
      {"outlook.csv",
       {{{{"FIRSTNAME", "J\x81rgen"},
          {"LASTNAME", "M\x81ller"},
          {"COMPANY", "M\x81ller & S\x94hne GmbH"},
          {"ADDRESS1",
           "K\x94nigstra\xE1"
           "e 12"},
          {"ADDRESS2", "Germany"},
          {"CITY", "Stuttgart"},
          {"STATE", "BW"},
          {"ZIP1", "70173"},
          {"PH1_AREA", "415"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0100"},
          {"PH1_NOTE", "Mobile"},
          {"KEY1", "Lieferant"},
          {"KEY2", "Golf"},
          {"NOTE1", "Bevorzugt Deutsch"},
          {"NOTE2", "E-mail: j.mueller@example.de"},
          {"NOTE3", "Phone (Work fax): +49 711 123456"}}},
        {{{"FIRSTNAME", "Zo\x89"},
          {"LASTNAME", "\x8Fngstr\x94m"},
          {"ADDRESS1", "12 Elm St"},
          {"CITY", "Springfield"},
          {"STATE", "Ohio"},
          {"ZIP1", "45501"},
          {"ZIP2", "1234"},
          {"PH1_AREA", "937"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0111"},
          {"PH1_NOTE", "Home"},
          {"KEY1", "Family"}}}},
       {"  left out: name prefix \"Dr.\"", "  left out: Department: Einkauf",
        "  left out: country \"USA\" (a US ZIP)"}},
      {"thunderbird.csv",
       {{{{"FIRSTNAME", "Grace"},
          {"LASTNAME", "Hopper"},
          {"COMPANY", "US Navy"},
          {"ADDRESS1", "1 Navy Way"},
          {"ADDRESS2", "Building 7"},
          {"CITY", "Arlington"},
          {"STATE", "Virginia"},
          {"ZIP1", "22202"},
          {"PH1_AREA", "202"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0170"},
          {"PH1_NOTE", "Work"},
          {"NOTE1", "Pioneer of compilers."},
          {"NOTE2", "E-mail: grace@example.org"},
          {"NOTE3", "URL: https://example.org/grace"}}}},
       {"  left out: \"Birthday: 1906-12-09\" (no free note line)", "  left out: Custom 1: COBOL"}},
      {"thunderbird.ldif",
       {{{{"FIRSTNAME", "Jos\x82"},
          {"LASTNAME",
           "N\xA3\xA4"
           "ez"},
          {"COMPANY",
           "N\xA3\xA4"
           "ez Imports"},
          {"ADDRESS1", "44 Ocean Drive"},
          {"CITY", "Miami"},
          {"STATE", "Florida"},
          {"ZIP1", "33139"},
          {"PH1_AREA", "305"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0190"},
          {"PH1_NOTE", "Work"},
          {"PH2_AREA", "786"},
          {"PH2_EX", "555"},
          {"PH2_NO", "0101"},
          {"PH2_NOTE", "Mobile"},
          {"UPDATED", "20230517"},
          {"NOTE1", "Met at the conference."},
          {"NOTE2", "Likes tea."},
          {"NOTE3", "E-mail: jose@example.es"}}},
        {{{"FIRSTNAME", "Lin"},
          {"LASTNAME", "Chen"},
          {"COMPANY", "Example Trading Company of Gre"},
          {"NOTE1", "E-mail: lin@example.com"}}}},
       {"  shortened: company \"Example Trading Company of Greater San Francisco Bay Area "
        "Incorporated\" to 30 characters",
        "  left out: mozillacustom1: Tapas"}},
      {"v21_quoted_printable.vcf",
       {{{{"FIRSTNAME", "Ren\x82"},
          {"LASTNAME", "Fran\x87ois"},
          {"COMPANY", "Bistro Lyonnais"},
          {"ADDRESS1", "12 Rue de la R\x82publique"},
          {"ADDRESS2", "Apt 4"},
          {"CITY", "Portland"},
          {"STATE", "OR"},
          {"ZIP1", "97205"},
          {"PH1_AREA", "503"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0182"},
          {"PH1_NOTE", "Home"},
          {"PH2_AREA", "503"},
          {"PH2_EX", "555"},
          {"PH2_NO", "0183"},
          {"PH2_NOTE", "Mobile"},
          {"NOTE1", "First line of a long note that goes on and on so"},
          {"NOTE2", "that it needs a soft break"},
          {"NOTE3", "Second line"}}}},
       {"  wrapped: a note line of 75 characters onto several note lines",
        "  left out: \"Phone (Work fax): +33 4 72 00 00 00\" (no free note line)"}},
      {"apple_groups.vcf",
       {{{{"FIRSTNAME", "Johnny"},
          {"LASTNAME", "Appleseed"},
          {"COMPANY", "Orchard Supply"},
          {"ADDRESS1", "1 Infinite Loop"},
          {"CITY", "Cupertino"},
          {"STATE", "CA"},
          {"ZIP1", "95014"},
          {"ZIP2", "2083"},
          {"PH1_AREA", "408"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0123"},
          {"PH1_NOTE", "Orchard line"},
          {"PH2_AREA", "408"},
          {"PH2_EX", "555"},
          {"PH2_NO", "0124"},
          {"PH2_NOTE", "Mobile"},
          {"PH3_AREA", "408"},
          {"PH3_EX", "555"},
          {"PH3_NO", "0125"},
          {"PH3_NOTE", "Home"},
          {"UPDATED", "20230914"},
          {"KEY1", "Farmers"},
          {"KEY2", "Apples, Pears"},
          {"NOTE1", "URL: https://example.com/johnny"},
          {"NOTE2", "Phone (Work): 408-555-0126"},
          {"NOTE3", "Address (work): 2 Park Ave, New York, NY 10016, US"}}}},
       {"  left out: organisation unit Seeds",
        "  shortened: note \"Address (work): 2 Park Ave, New York, NY 10016, USA\" to 50 "
        "characters"}},
      {"v40_tel_uri.vcf",
       {{{{"FIRSTNAME", "Priya Devi"},
          {"LASTNAME", "Raman"},
          {"PH1_AREA", "614"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0175"},
          {"PH1_NOTE", "Home"},
          {"UPDATED", "20240105"},
          {"KEY1", "Colleagues"},
          {"KEY2", "Book Club"},
          {"KEY3", "Cricket"},
          {"KEY4", "Chess"},
          {"KEY5", "Running"},
          {"KEY6", "Yoga"},
          {"NOTE1", "Vegetarian, prefers mornings;"},
          {"NOTE2", "Allergic to nuts."},
          {"NOTE3", "Birthday: 19850312"}}}},
       {"  left out: keyword \"Choir\" (six keywords at most)",
        "  left out: \"Phone (Work): +1-614-555-0176;ext=102\" (no free note line)",
        "  left out: \"Phone (Mobile): +91-98765-43210\" (no free note line)"}},
      {"other_script.vcf",
       {{{{"FIRSTNAME", "Dmitrij"},
          {"LASTNAME", "Sostakovic"},
          {"COMPANY", "Leningradskaa filarmonia"},
          {"PH1_AREA", "617"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0130"},
          {"PH1_NOTE", "Work"}}},
        {{{"FIRSTNAME", "tai lang"}, {"LASTNAME", "shan tian"}, {"KEY1", "Dvor\xA0k fans"}}}},
       {"  transliterated: last name "
        "\"\u0428\u043e\u0441\u0442\u0430\u043a\u043e\u0432\u0438\u0447\" "
        "stored as \"Sostakovic\"",
        "  transliterated: keyword \"Dvo\u0159\u00e1k fans\" stored as \"Dvor\u00e1k fans\""}},
      {"photo.vcf",
       {{{{"FIRSTNAME", "Pat"},
          {"LASTNAME", "Photographer"},
          {"PH1_AREA", "646"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0142"},
          {"PH1_NOTE", "Mobile"}}}},
       {"  left out: PHOTO (126 bytes)"}},
      {"addressbook",
       {{{{"FIRSTNAME", "Linus"},
          {"LASTNAME", "Bergstr\x94m"},
          {"ADDRESS1", "Storgatan 1"},
          {"ADDRESS2", "111 22 Sweden"},
          {"CITY", "Stockholm"},
          {"PH1_AREA", "917"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0155"},
          {"PH1_NOTE", "Mobile"},
          {"KEY1", "friends"},
          {"KEY2", "kernel"},
          {"NOTE1", "E-mail: linus@example.se"},
          {"NOTE2", "E-mail: lb@example.org"},
          {"NOTE3", "URL: https://example.se"}}},
        {{{"FIRSTNAME", "Mary-Kate van der"},
          {"LASTNAME", "Berg"},
          {"PH1_AREA", "312"},
          {"PH1_EX", "555"},
          {"PH1_NO", "0190"},
          {"PH1_NOTE", "Work"},
          {"NOTE1", "Met at the Chicago fair"}}}},
       {"  left out: \"Phone (Home): +46 8 123 456\" (no free note line)",
        "  left out: custom1: Likes herring"}},
  };
  for (const FixtureCase& c : cases) {
    const testing::TempDir d;
    const fs::path book = d / "book";
    // No --format is given, so the import must judge the format from the file itself.
    const test::Outcome o = kdtool("import " + book.string() + " " + fixture(c.file));
    ASSERT_EQ(o.status, 0) << c.file << "\n" << o.err;
    for (const std::string& line : c.report) {
      // Adding "\n" makes each expected text match up to the end of a report line.
      EXPECT_NE(o.out.find(line + "\n"), std::string::npos) << c.file << ": " << line << "\n"
                                                            << o.out;
    }
    {
      RecordStore store(book);
      store.select(Area::kB);
      store.open_table(kAddressTable);
      // A fresh book holds only this file's entries, so the record count must equal the number of
      // expected entries.
      ASSERT_EQ(store.reccount(), c.entries.size()) << c.file;
      for (std::uint32_t r = 1; r <= store.reccount(); ++r) {
        store.go_to(r);
        const auto& want = c.entries[r - 1].fields;
        for (const FieldInfo& f : store.fields()) {
          // UPDATED is skipped unless the case names it, because without a revision date in the
          // source it holds the day of the import.
          if (f.name == "COMMON" || (f.name == "UPDATED" && !want.contains("UPDATED"))) continue;
          const auto it = want.find(f.name);
          // A field the case does not name must be blank after trimming.
          EXPECT_EQ(trimmed(store.field(f.name)), it == want.end() ? "" : it->second)
              << c.file << " entry " << r << " " << f.name;
        }
        // In a new book COMMON numbers the entries 1, 2, 3 in record order.
        EXPECT_EQ(store.number("COMMON"), r);
      }
    }
    EXPECT_EQ(kdtool("check " + book.string()).status, 0) << c.file;
  }
}

TEST(Interchange, ABrokenCardIsAnErrorWithFileAndLineAndNothingIsWritten) {
  const testing::TempDir d;
  // Starts from a book filled by a good import, so that the unchanged-bytes check below covers an
  // existing table.
  ASSERT_EQ(kdtool("import " + d.path().string() + " " + fixture("duplicates.vcf")).status, 0);
  const auto before = folder_bytes(d.path());
  const std::string broken = fixture("broken.vcf");
  // A good file first: all or nothing means its entries are not stored either.
  const test::Outcome o =
      kdtool("import " + d.path().string() + " " + fixture("photo.vcf") + " " + broken);
  EXPECT_EQ(o.status, 1);
  // The error gives the broken file and the line number within it, quotes the offending line, and
  // ends with the "nothing imported" line.
  EXPECT_EQ(o.err, "kdtool: " + broken +
                       ":9: a line without ':' inside a card: \"FN Bob Broken\"\n"
                       "kdtool: nothing imported\n");
  EXPECT_EQ(folder_bytes(d.path()), before);

  const testing::TempDir empty;
  const fs::path book = empty / "new";
  // Importing into a folder that does not exist must fail without creating the folder.
  EXPECT_EQ(kdtool("import " + book.string() + " " + broken).status, 1);
  EXPECT_FALSE(fs::exists(book));
}

TEST(Interchange, ADryRunShowsTheDuplicatesAndLeavesTheFolderAlone) {
  const testing::TempDir d;
  const testing::TempDir files;
  const std::string dir = d.path().string();
  // 25 sample entries plus the two from google.csv give 27: Souza becomes entry 26 and Baker entry
  // 27, the numbers the expected report quotes.
  ASSERT_EQ(kdtool("sample " + dir + " --n 25").status, 0);
  ASSERT_EQ(kdtool("import " + dir + " " + fixture("google.csv")).status, 0);
  const auto before = folder_bytes(d.path());

  // Tom Baker again under another spelling, Ana Souza by her number, and two entries
  // of the file that match each other.
  const fs::path file = files / "more.vcf";
  {
    std::ofstream out(file, std::ios::binary);
    // duplicates.vcf holds four cards (the pipe test below stores 4 from it), and two cards are
    // added here, so the file has the 6 entries the report counts.
    out << file_bytes(kFixtures / "duplicates.vcf")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:BAKER;T\u00f6m;;;\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Other;Ann;;;\r\nTEL:+1 212 555 0147\r\nEND:VCARD\r\n";
  }
  const test::Outcome dry = kdtool("import " + dir + " " + file.string() + " --dry-run");
  EXPECT_EQ(dry.status, 0) << dry.err;
  // A dry run must leave every file's bytes as they were.
  EXPECT_EQ(folder_bytes(d.path()), before);
  // One line for each group of entries that match each other, then the count.
  const std::string groups =
      "Duplicates, each line a group of entries that match each other:\n"
      "  SMITH, JOHN (ACME PLUMBING): " +
      file.string() +
      " lines 1 and 7 (the same name and "
      "company)\n"
      "  BAKER, T\u00f6m: entry 27 of the book; " +
      file.string() +
      " line 24 (the same name and "
      "company)\n"
      "  Other, Ann: entry 26 of the book; " +
      file.string() +
      " line 28 (the same telephone "
      "number)\n"
      "3 duplicates in 3 groups, imported all the same\n"
      "6 entries read from 1 file: would store 6; 3 duplicates imported all the same;";
  EXPECT_NE(dry.out.find(groups), std::string::npos) << dry.out;
  // The first text is an indented field line that the dry run's output must contain.
  for (const std::string line : {"    LASTNAME   BAKER", "dry run: nothing written"}) {
    EXPECT_NE(dry.out.find(line + "\n"), std::string::npos) << line << "\n" << dry.out;
  }

  const test::Outcome skipped =
      kdtool("import " + dir + " " + file.string() + " --skip-duplicates");
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  // With --skip-duplicates only the first entry of each group is kept: 6 read, 3 stored, 3 left
  // out.
  EXPECT_NE(skipped.out.find("3 duplicates in 3 groups left out: every imported entry after its "
                             "group's first\n"
                             "6 entries read from 1 file: stored 3; 3 duplicates left out"),
            std::string::npos)
      << skipped.out;
  // 27 existing entries plus the 3 stored give 30.
  EXPECT_EQ(records_of(d.path()).size(), 30u);
  EXPECT_EQ(kdtool("check " + dir).status, 0);
}

TEST(Interchange, FindMatchesWithoutCaseOrAccentsAndNumbersByTheirDigits) {
  const testing::TempDir d;
  const std::string dir = d.path().string();
  ASSERT_EQ(kdtool("sample " + dir + " --n 300").status, 0);
  for (const char* f : {"google.csv", "outlook.csv", "v21_quoted_printable.vcf"}) {
    ASSERT_EQ(kdtool("import " + dir + " " + fixture(f)).status, 0) << f;
  }
  // Each search runs a separate kdtool process; the words go to the shell unquoted, so quoted
  // phrases keep their spaces.
  const auto find = [&](const std::string& words) { return kdtool("find " + dir + " " + words); };
  const test::Outcome muller = find("muller");
  EXPECT_EQ(muller.status, 0) << muller.err;
  EXPECT_TRUE(muller.out.starts_with("Müller, Jürgen  ")) << muller.out;
  EXPECT_EQ(std::count(muller.out.begin(), muller.out.end(), '\n'), 1) << muller.out;
  // The number forms 212-555-0147, 5550147 and "(212) 555 0147" must all match by digits alone, as
  // must the accented and upper-case spellings. Each must find exactly one line, the Souza entry.
  for (const std::string& words :
       {std::string("'são paulo'"), std::string("SAO PAULO friends"), std::string("212-555-0147"),
        std::string("5550147"), std::string("'(212) 555 0147' souza")}) {
    const test::Outcome o = find(words);
    EXPECT_EQ(o.status, 0) << words << o.err;
    EXPECT_TRUE(o.out.starts_with("Souza, Ana Lucia")) << words << "\n" << o.out;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << words << "\n" << o.out;
  }
  const test::Outcome accented = find("RENÉ fran\u00c7ois");
  EXPECT_TRUE(accented.out.starts_with("François, René")) << accented.out;

  const test::Outcome none = find("nobody-is-called-this");
  // No match gives status 1 with an empty standard output and a message on standard error.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("matches"), std::string::npos);

  const test::Outcome json = find("souza --format json");
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"LASTNAME\":\"Souza\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"CITY\":\"Sao Paulo\""), std::string::npos) << json.out;
  const test::Outcome card = find("souza --format vcard");
  EXPECT_NE(card.out.find("N:Souza;Ana Lucia;;;\r\n"), std::string::npos) << card.out;
}

// A record holding terminal control sequences: a clipboard write (OSC 52) and a clear.
TEST(Interchange, NoControlByteFromAFileReachesTheTerminal) {
  const testing::TempDir d;
  const std::string dir = d.path().string();
  ASSERT_EQ(kdtool("sample " + dir + " --n 20").status, 0);
  {
    RecordStore store(d.path());
    store.select(Area::kB);
    store.open_table(kAddressTable);
    store.go_to(4);
    // Record 4 gets an escape sequence ending in BEL, followed by a screen clear in COMPANY and
    // KEY1.
    store.replace("LASTNAME", "Evil\x1b]52;c;SGVsbG8=\x07");
    store.replace("COMPANY", "Clear\x1b[2J\x1b[H");
    store.replace("KEY1", "HOOK\x1b[2J");
  }
  // Every byte must be 0x20 or above, or a newline. Because of the unsigned cast, UTF-8 bytes of
  // 0x80 and above pass.
  auto assert_clean = [](const std::string& what, const std::string& text) {
    for (char c : text) {
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n')
          << what << ": byte " << int(c);
    }
  };
  const test::Outcome check = kdtool("check " + dir);
  // The check fails on this book, and its message shows ESC as U+2190 and BEL as U+2022 instead of
  // passing them through.
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("Evil\u2190]52;c;SGVsbG8=\u2022"), std::string::npos) << check.err;
  assert_clean("check out", check.out);
  assert_clean("check err", check.err);

  // An index whose stored expression holds them.
  {
    // Overwrites the index file's bytes from offset 22 with an expression holding ESC, followed by
    // its NUL. The next check must quote it in its "built on" line with the same replacement.
    std::fstream ix(d / "KD_FNAME.NTX", std::ios::binary | std::ios::in | std::ios::out);
    ix.seekp(22);
    static constexpr char kExpression[] = "UPPER(\x1b[2J)";  // with its closing NUL
    ix.write(kExpression, sizeof kExpression);
  }
  const test::Outcome built_on = kdtool("check " + dir);
  EXPECT_NE(built_on.err.find("KD_FNAME.NTX: built on \"UPPER(\u2190[2J)"), std::string::npos)
      << built_on.err;
  assert_clean("check err, index expression", built_on.err);

  // The reindex must succeed before the exports below run.
  ASSERT_EQ(kdtool("reindex " + dir).status, 0);
  {
    // A link number that is not a number, as another writer may leave one,
    RecordStore store(d.path());
    store.select(Area::kB);
    store.open_table(kAddressTable);
    store.go_to(5);
    // A text value is written into COMMON, and control bytes into UPDATED; the exports below must
    // still succeed.
    store.replace("COMMON", "\x1b[2J");
    store.replace("UPDATED", "\x1b[2J\x07");  // and a date that is not one
  }
  for (const char* format : {"vcard", "csv", "ldif", "abook", "json"}) {
    const test::Outcome exported = kdtool("export " + dir + " --format " + format);
    EXPECT_EQ(exported.status, 0) << format << exported.err;
    // LDIF carries such a value in base64.
    if (std::string_view(format) != "ldif") {
      EXPECT_NE(exported.out.find("Evil"), std::string::npos) << format;
    }
    for (char c : exported.out) {
      // \r is allowed as well, because exported lines end in CRLF.
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\r')
          << format << ": byte " << int(c);
    }
  }
  // The lower-case "evil" must find the record stored as "Evil".
  const test::Outcome found = kdtool("find " + dir + " evil");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("Evil\u2190]52;c;SGVsbG8=\u2022"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("Clear\u2190[2J\u2190[H"), std::string::npos) << found.out;
  assert_clean("find out", found.out);
  assert_clean("find err", found.err);

  // An import's report of a file that holds them.
  const fs::path file = d / "evil.vcf";
  {
    std::ofstream out(file, std::ios::binary);
    // The second card has a line without ':', so the import fails, and its error output must still
    // be free of control bytes.
    out << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Bad\x1b[2J;Guy;;;\r\nTITLE:\x1b]52;c;QQ==\x07\r\n"
           "END:VCARD\r\nBEGIN:VCARD\r\n\x1b[31mX\r\n";
  }
  const test::Outcome imported = kdtool("import " + dir + " " + file.string());
  EXPECT_EQ(imported.status, 1);
  assert_clean("import err", imported.err);
  const test::Outcome dry = kdtool("import " + dir + " " + file.string() + " --format vcard");
  assert_clean("import out", dry.out);
}

TEST(Interchange, TheNewCommandsHaveHelpAndRefuseAWrongCommandLine) {
  for (const char* command : {"import", "export", "find"}) {
    const test::Outcome o = kdtool(std::string(command) + " --help");
    EXPECT_EQ(o.status, 0) << command;
    // Each usage text begins "Usage: kdtool <command> DIR".
    EXPECT_TRUE(o.out.starts_with(std::string("Usage: kdtool ") + command + " DIR")) << o.out;
    EXPECT_EQ(o.err, "");
  }
  const testing::TempDir d;
  const std::string dir = d.path().string();
  // Each of these command lines must be refused with status 2, a "kdtool: " error and nothing on
  // standard output.
  for (const std::string& args :
       {"import " + dir, "import " + dir + " x.vcf --format xml", "export " + dir + " --format pdf",
        "export " + dir + " --vcard-version 2.1", "find " + dir, "find " + dir + " a --format csv",
        "export --bogus " + dir}) {
    const test::Outcome o = kdtool(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_TRUE(o.err.starts_with("kdtool: ")) << args << "\n" << o.err;
    EXPECT_EQ(o.out, "") << args;
  }
  // None of the refused commands may create anything in the folder.
  EXPECT_TRUE(fs::is_empty(d.path()));
}

// A table another program wrote: a memo-file version byte, its own reserved bytes and
// code page mark, a mark in a field descriptor's reserved bytes and a padding byte after
// the field list. An import changes only the header's date and count.
TEST(Interchange, AnImportKeepsTheBytesOfAForeignTablesHeader) {
  const testing::TempDir d;
  const std::string dir = d.path().string();
  ASSERT_EQ(kdtool("sample " + dir + " --n 5").status, 0);
  const fs::path table = d / kAddressTable;
  std::string bytes = file_bytes(table);
  // The header length is read as a little-endian 16-bit value at bytes 8 and 9, minus one, where
  // the 0x0D terminator must be. For example, 0x61 and 0x01 give 97 - 1 + 256 = 352.
  const std::size_t terminator =
      static_cast<unsigned char>(bytes[8]) - 1 +
      256 * static_cast<std::size_t>(static_cast<unsigned char>(bytes[9]));
  ASSERT_EQ(bytes[terminator], '\x0D');
  bytes[0] = '\x83';
  // Fills bytes 12 to 31 with 0xAC to 0xBF, each one different from the others.
  for (std::size_t i = 12; i < 32; ++i) bytes[i] = static_cast<char>(0xA0 + i);
  bytes[29] = '\x57';
  // The third descriptor (index 2, after the 32-byte header) at offset 20 within it.
  bytes[32 + 32 * 2 + 20] = '\x07';  // LASTNAME's work area byte
  // A NUL is inserted after the terminator, and the length byte is raised by one so that the
  // header covers it.
  bytes.insert(terminator + 1, 1, '\0');
  bytes[8] = static_cast<char>(bytes[8] + 1);
  {
    std::ofstream out(table, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // The foreign header, through the terminator and the added padding byte.
  const std::string before = bytes.substr(0, terminator + 2);

  const test::Outcome o = kdtool("import " + dir + " " + fixture("photo.vcf"));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string after = file_bytes(table).substr(0, before.size());
  // Bytes 1 to 3 may change (the date). Byte 4 must become 6, the 5 sampled entries plus the one
  // from photo.vcf. Every byte from 5 on must be kept.
  EXPECT_EQ(after.substr(0, 1), before.substr(0, 1));
  EXPECT_EQ(after[4], 6);  // the count
  EXPECT_EQ(after.substr(5), before.substr(5)) << "reserved bytes, descriptors or padding changed";
  EXPECT_EQ(records_of(d.path()).size(), 6u);
  EXPECT_EQ(kdtool("check " + dir).status, 0);
}

TEST(Interchange, AFolderInUseIsNotImportedInto) {
  const testing::TempDir d;
  const std::string dir = d.path().string();
  ASSERT_EQ(kdtool("sample " + dir + " --n 10").status, 0);
  const auto before = folder_bytes(d.path());
  // This store keeps the table open inside the test process for the whole test. The import must
  // then fail with an "in use" message and leave every file as it was.
  RecordStore running(d.path());  // holds the folder as a running program does
  running.select(Area::kB);
  running.open_table(kAddressTable);
  const test::Outcome o = kdtool("import " + dir + " " + fixture("photo.vcf"));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("in use"), std::string::npos) << o.err;
  EXPECT_EQ(folder_bytes(d.path()), before);
}

TEST(Interchange, ExportsAreStableAndVdirHoldsOneCardPerEntry) {
  const testing::TempDir d;
  const std::string dir = (d / "book").string();
  ASSERT_EQ(kdtool("sample " + dir + " --n 60").status, 0);
  const test::Outcome first = kdtool("export " + dir);
  const test::Outcome second = kdtool("export " + dir);
  EXPECT_EQ(first.status, 0);
  // Two exports of the same book must be byte for byte equal.
  EXPECT_EQ(first.out, second.out);  // the same UIDs, the same bytes
  // Equal counts of \n and \r match exports whose lines all end in CRLF.
  EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'),
            std::count(first.out.begin(), first.out.end(), '\r'));

  const fs::path vdir = d / "cards";
  ASSERT_EQ(kdtool("export " + dir + " --format vdir --output " + vdir.string()).status, 0);
  std::size_t cards = 0;
  for (const auto& e : fs::directory_iterator(vdir)) {
    EXPECT_EQ(e.path().extension(), ".vcf");
    const std::string text = file_bytes(e.path());
    // Each file must be named after the UID in its own card.
    EXPECT_NE(text.find("UID:urn:uuid:" + e.path().stem().string() + "\r\n"), std::string::npos);
    ++cards;
  }
  EXPECT_EQ(cards, 60u);
  // Imported back from the folder's files, the book is the same.
  std::string files;
  for (const auto& e : fs::directory_iterator(vdir)) files += " " + e.path().string();
  // Importing all the files into a new book must give the same records as the source book.
  ASSERT_EQ(kdtool("import " + (d / "again").string() + files).status, 0);
  EXPECT_TRUE(records_of(d / "again") == records_of(dir));
}

// A termination signal during an import stops it with nothing written and no file left
// beside the table. The signal is made to wait before kdtool starts (blocked, as a
// signal held during the import is), so kdtool finds it the first time it looks.
TEST(Interchange, ASignalDuringAnImportLeavesTheBookAsItWas) {
  const testing::TempDir d;
  const fs::path book = d / "book";
  const fs::path file = d / "more.vcf";
  // 3000 entries make a large file to import into the 40-entry book.
  ASSERT_EQ(kdtool("sample " + (d / "other").string() + " --n 3000").status, 0);
  ASSERT_EQ(kdtool("export " + (d / "other").string() + " --output " + file.string()).status, 0);
  ASSERT_EQ(kdtool("sample " + book.string() + " --n 40").status, 0);
  const auto before = folder_bytes(book);

  const std::string program = KD_BINARY_DIR "/tools/kdtool";
  const std::string err_file = (d / "err").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    // SIGINT is blocked and then raised, so it is pending before exec. exec keeps both the blocked
    // mask and the pending signal, so kdtool starts with it waiting.
    sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    raise(SIGINT);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // kdtool's standard error goes to err_file, which the parent reads after the child ends.
    dup2(err, 2);
    execl(program.c_str(), program.c_str(), "import", book.c_str(), file.c_str(), nullptr);
    // Reached only if execl fails.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Still blocked when kdtool ends, the signal does not end it: it says why it stopped.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // kdtool must exit with status 1 rather than be killed by the signal, print the one
  // "interrupted" line, and leave the book's bytes unchanged.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(file_bytes(err_file), "kdtool: interrupted; nothing imported\n");
  EXPECT_EQ(folder_bytes(book), before);
}

// A file that can be read only once (a pipe, standard input) is imported as well: its
// format is told and its entries read from the one reading.
TEST(Interchange, AnImportReadsFromAPipe) {
  const testing::TempDir d;
  const fs::path pipe = d / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening the FIFO for writing blocks until a reader opens it, so the writer runs on its own
  // thread while kdtool reads.
  std::thread writer(
      [&] { std::ofstream(pipe, std::ios::binary) << file_bytes(kFixtures / "duplicates.vcf"); });
  const test::Outcome o = kdtool("import " + (d / "book").string() + " " + pipe.string());
  // Should kdtool not have opened the pipe, this lets the writer go.
  close(open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
  writer.join();
  EXPECT_EQ(o.status, 0) << o.err;
  // duplicates.vcf holds four cards, all read from the single pass over the pipe.
  EXPECT_NE(o.out.find("4 entries read from 1 file: stored 4;"), std::string::npos) << o.out;
  EXPECT_EQ(records_of(d / "book").size(), 4u);
}

// A pipe (or a device such as /dev/null) named by --output is written into; a file
// never takes its place.
TEST(Interchange, AnExportToAPipeIsWrittenIntoIt) {
  const testing::TempDir d;
  const std::string dir = (d / "book").string();
  ASSERT_EQ(kdtool("sample " + dir + " --n 30").status, 0);
  const fs::path pipe = d / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opened for reading first, so that kdtool's writes (fewer than a pipe holds) wait in it.
  const int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const test::Outcome o = kdtool("export " + dir + " --format csv --output " + pipe.string());
  EXPECT_EQ(o.status, 0) << o.err;
  std::string text;
  std::array<char, 4096> buf{};
  // Reads until read() returns 0 or -1; after kdtool has exited, 0 marks the end of what it wrote.
  for (ssize_t n = 0; (n = read(fd, buf.data(), buf.size())) > 0;) {
    text.append(buf.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  // The FIFO must still be a FIFO, not replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(pipe));
  const fs::path file = d / "book.csv";
  ASSERT_EQ(kdtool("export " + dir + " --format csv --output " + file.string()).status, 0);
  // The bytes that passed through the pipe must equal the same export written to a regular file.
  EXPECT_EQ(text, file_bytes(file));
}

}  // namespace
}  // namespace kd
