// The vCard reader on the shapes of 2.1, 3.0 and 4.0, its errors, and the writer's lines.
#include <gtest/gtest.h>

#include "tools/interchange/codec.h"
#include "tools/interchange/formats.h"

namespace kd::interchange {
namespace {

// Expects exactly one card, but returns an empty Entry when none came back, so a failing test goes
// on without indexing past the end.
Entry one(const std::string& text) {
  const std::vector<Entry> cards = read_entries(Format::kVcard, text, "t.vcf");
  EXPECT_EQ(cards.size(), 1u);
  return cards.empty() ? Entry{} : cards[0];
}

// Covers N's parts, with "Mary,Ann" joined by a blank, and an escaped comma in ADR. It also covers
// a line continued after a fold and the item7 group tying X-ABLabel to its TEL. The label inside
// its marker characters comes back as "Other". Two TYPE parameters add up, and NOTE continues on a
// tab-started line.
TEST(Vcard, ReadsFoldedEscapedAndGroupedProperties) {
  const Entry e =
      one("BEGIN:VCARD\r\nVERSION:3.0\r\nN:O'Neil;Mary,Ann;Jo;Dr.;\r\nFN:Mary Ann O'Neil\r\n"
          "ADR;TYPE=work:;Suite 2\\, back;1 Long\r\n  Road;Town;ST;12345;\r\n"
          "ADR;TYPE=home,pref:;;2 Home St;;;;\r\n"
          "item7.TEL;TYPE=CELL:555-0101\r\nitem7.X-ABLabel:_$!<Other>!$_\r\n"
          "TEL;type=WORK;type=FAX:555-0102\r\nCATEGORIES:a\\,b,,c\r\nNOTE:one\\ntwo\\;\\\\\r\n"
          "\tthree\r\nEND:VCARD\r\n");
  EXPECT_EQ(e.family, "O'Neil");
  EXPECT_EQ(e.given, "Mary Ann");
  EXPECT_EQ(e.additional, "Jo");
  EXPECT_EQ(e.prefix, "Dr.");
  ASSERT_EQ(e.addresses.size(), 2u);
  EXPECT_EQ(e.addresses[0].extended, "Suite 2, back");
  EXPECT_EQ(e.addresses[0].street, "1 Long Road");  // the fold's blank goes, the next stays
  // "pref" among the TYPE values marks the address preferred.
  EXPECT_TRUE(e.addresses[1].preferred);
  ASSERT_EQ(e.phones.size(), 2u);
  EXPECT_EQ(e.phones[0].label, "Other");
  EXPECT_EQ(e.phones[1].types, (std::vector<std::string>{"work", "fax"}));
  // The escaped comma stays inside its item, and the empty middle item is kept.
  EXPECT_EQ(e.categories, (std::vector<std::string>{"a,b", "", "c"}));
  ASSERT_EQ(e.notes.size(), 1u);
  // "\n" becomes a line break, "\;" a semicolon and "\\" one backslash. The tab opens a fold and
  // is dropped, so "three" follows at once.
  EXPECT_EQ(e.notes[0], "one\ntwo;\\three");
}

// Version 2.1 shapes: bare types (WORK;VOICE), of which only "work" survives, and quoted-printable
// with a soft line break. It also covers named and unnamed charsets, and a blank line inside the
// card. PHOTO's base64 continues over a fold: 16 characters with two padding signs decode to the
// 10 bytes noted in left_out.
TEST(Vcard, ReadsVersionTwoOneQuotedPrintableAndCharsets) {
  const Entry e = one(
      "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\n"
      "TEL;WORK;VOICE:+1 555 123 4567\n"
      "NOTE;QUOTED-PRINTABLE:Zeile eins=0D=0AZeile =\nzwei\n"
      "ORG;CHARSET=UTF-8:Caf\xC3\xA9\nTITLE:Chef \xE9tudiant\n"
      "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\n SkZJRg==\n\nEND:VCARD\n");
  EXPECT_EQ(e.family, "M\u00fcller");
  EXPECT_EQ(e.given, "J\u00fcrgen");
  ASSERT_EQ(e.phones.size(), 1u);
  EXPECT_EQ(e.phones[0].types, std::vector<std::string>{"work"});
  ASSERT_EQ(e.notes.size(), 1u);
  // "=0D=0A" decodes to CRLF, and the trailing "=" joins "zwei" to the line before it.
  EXPECT_EQ(e.notes[0], "Zeile eins\r\nZeile zwei");
  EXPECT_EQ(e.organizations, std::vector<std::string>{"Caf\u00e9"});
  // Bytes that are not UTF-8 and name no charset are Windows-1252.
  EXPECT_EQ(e.left_out,
            (std::vector<std::string>{"TITLE: Chef \u00e9tudiant", "PHOTO (10 bytes)"}));
}

TEST(Vcard, ReadsTelUrisAndManyCards) {
  const std::vector<Entry> cards = read_entries(
      Format::kVcard,
      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nTEL;VALUE=uri;TYPE=\"voice,home\":tel:+1-555-010-"
      "0001\r\n"
      "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:B\r\nEND:VCARD\r\n",
      "t.vcf");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].phones[0].number, "+1-555-010-0001");
  EXPECT_EQ(cards[0].phones[0].types, std::vector<std::string>{"home"});
  EXPECT_EQ(cards[1].formatted_name, "B");
  EXPECT_EQ(cards[1].line, 6);
}

TEST(Vcard, ABrokenFileNamesTheLine) {
  struct Case {
    std::string text;
    int line;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"VERSION:3.0\r\nBEGIN:VCARD\r\n", 1, "expected BEGIN:VCARD, found \"VERSION:3.0\""},
           {"BEGIN:VCARD\r\nN:A;B\r\nFN B\r\nEND:VCARD\r\n", 3, "a line without ':'"},
           {"\r\nBEGIN:VCARD\r\nFN:x\r\n", 2, "the card that begins here has no END:VCARD"},
           {"BEGIN:VCARD\r\n:value\r\nEND:VCARD\r\n", 2, "a property without a name"},
       }) {
    try {
      read_entries(Format::kVcard, c.text, "t.vcf");
      ADD_FAILURE() << c.text;
    } catch (const ParseError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
    }
  }
}

// Both writer versions fold at 75 bytes and never start a continuation line inside a UTF-8
// sequence. Reading back keeps semicolons, commas, quotes, the note's line break and the empty
// first category.
TEST(Vcard, WrittenLinesAreFoldedAtSeventyFiveBytesAndReadBack) {
  Entry e;
  e.family = "Ni\u00f1o; Jr";
  e.given = "J\u00fcrgen, \"JJ\"";
  e.formatted_name = "J\u00fcrgen Ni\u00f1o";
  e.notes = {std::string(40, 'x') +
             " \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
             "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\n" +
             std::string(100, 'y')};
  e.categories = {"", "a,b"};
  for (VcardVersion v : {VcardVersion::k30, VcardVersion::k40}) {
    const std::string text = write_vcard(e, v);
    for (std::string_view line : split_lines(text)) {
      // The 75 bytes include the blank that opens a continuation line.
      EXPECT_LE(line.size(), 75u) << line;
      // No line starts inside a UTF-8 sequence.
      EXPECT_FALSE(line.size() > 1 && (static_cast<unsigned char>(line[1]) & 0xC0) == 0x80 &&
                   line[0] == ' ')
          << line;
    }
    // at(0) throws if the written text read back no card.
    const Entry back = read_entries(Format::kVcard, text, "t.vcf").at(0);
    EXPECT_EQ(back.family, e.family);
    EXPECT_EQ(back.given, e.given);
    EXPECT_EQ(back.notes, e.notes);
    EXPECT_EQ(back.categories, e.categories);
  }
}

}  // namespace
}  // namespace kd::interchange
