// Text on its way in and out: code page 437 with transliteration, the folded form that
// find and the duplicate test compare, and what is safe to print.
#include <gtest/gtest.h>

#include "tools/interchange/text.h"

namespace kd::interchange {
namespace {

TEST(Text, CharactersTheCodePageHasAreKeptOthersTransliterated) {
  struct Case {
    std::string utf8;
    std::string cp437;
    bool changed;
  };
  for (const Case& c : std::vector<Case>{
           {"M\u00fcller", "M\x81ller", false},
           {"\u00c5ngstr\u00f6m \u00df \u00f1 \u00bd", "\x8Fngstr\x94m \xE1 \xA4 \xAB", false},
           {"e\u0301t\u00e9", "\x82t\x82", false},   // a combining accent is composed first
           {"Dvo\u0159\u00e1k", "Dvor\xA0k", true},  // ř has no byte, á keeps its own
           {"S\u00e3o Paulo", "Sao Paulo", true},
           {"\u0414\u043c\u0438\u0442\u0440\u0438\u0439 \u041f\u0435\u0442\u0440\u043e\u0432",
            "Dmitrij Petrov", true},
           // A Greek word goes over whole, its letters that the code page has included.
           {"\u03a3\u03c9\u03ba\u03c1\u03ac\u03c4\u03b7\u03c2", "Sokrates", true},
           {"a\tb\r\nc", "a b  c", false},
           {"bell\x07 esc\x1b[2J", "bell esc[2J", true},
       }) {
    bool changed = false;
    EXPECT_EQ(to_cp437(c.utf8, &changed), c.cp437) << c.utf8;
    EXPECT_EQ(changed, c.changed) << c.utf8;
  }
}

TEST(Text, FoldingIgnoresCaseAccentsAndScript) {
  struct Case {
    std::string text;
    std::string folded;
  };
  for (const Case& c : std::vector<Case>{{"M\u00fcller", "muller"},
                                         {"S\u00c3O PAULO", "sao paulo"},
                                         {"Stra\u00dfe", "strasse"},
                                         {"\u00c5NGSTR\u00d6M", "angstrom"},
                                         {"Plain ASCII 42", "plain ascii 42"}}) {
    EXPECT_EQ(fold_utf8(c.text), c.folded) << c.text;
  }
  // Stored bytes fold to the same text as their glyphs do.
  std::string folded;
  Cp437Fold::get().append(
      "M\x81LLER \x8F"
      "ngstr\x94m Stra\xE1"
      "e",
      folded);
  EXPECT_EQ(folded, "muller angstrom strasse");
}

TEST(Text, FilesAreUtf8OrWindows1252) {
  EXPECT_EQ(decode_file_text("\xEF\xBB\xBFRen\xC3\xA9"), "Ren\u00e9");  // the mark dropped
  EXPECT_EQ(decode_file_text("Ren\xE9 \x80"), "Ren\u00e9 \u20ac");
  EXPECT_EQ(to_utf8("Fran\xE7ois", "ISO-8859-1"), "Fran\u00e7ois");
  EXPECT_EQ(to_utf8("x", "no-such-charset"), std::nullopt);
}

TEST(Text, PrintedTextCarriesNoControlByte) {
  EXPECT_EQ(shown_utf8("ok \u00e9\x1b]52;c;QQ==\x07 \xFF"), "ok \u00e9\\x1B]52;c;QQ==\\x07 \\xFF");
  EXPECT_EQ(shown_cp437("\x1b[2J\x81"), "\u2190[2J\u00fc");
}

}  // namespace
}  // namespace kd::interchange
