/*
 * Checks the key expressions that the store compiles and evaluates against the current record. The
 * fixture creates a seven-field table and fills one record, so each compiled expression is
 * evaluated there. Key size must equal the evaluated value's length, and numeric fields compile to
 * numeric keys with their decimals. A list of malformed or unsupported expressions must each fail
 * as an expression error, with a detail message and a screen line that fit in 64 characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_store/key_expression.h"
#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

class KeyExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.create_table("K.DBF", {{"LASTNAME", 'C', 8, 0},
                                  {"FIRSTNAME", 'C', 6, 0},
                                  {"KEYWORD", 'C', 5, 0},
                                  {"NAME", 'C', 10, 0},
                                  {"COMMON", 'N', 5, 0},
                                  {"UPDATED", 'D', 8, 0},
                                  {"PRICE", 'N', 7, 2}});
    store_.open_table("K.DBF");
    store_.append_blank();
    store_.replace("LASTNAME", "M\x81ller-o");  // 0x81: u with diaeresis in code page 437
    store_.replace("FIRSTNAME", "anne");
    store_.replace("KEYWORD", "cat");
    store_.replace("NAME", "Fluffy");
    store_.replace("COMMON", 42.0);
    store_.replace("PRICE", -3.5);
  }
  testing::TempDir dir_;
  RecordStore store_{dir_.path()};
};

TEST_F(KeyExpressionTest, ValuesAndKeySizes) {
  struct Case {
    const char* text;
    std::string value;
  };
  // Field names match in any case. UPPER leaves the 0x81 byte as it is, and fields are used at
  // full width with their padding. CHR(n) gives the byte n, including a zero byte. A single
  // numeric field gives its padded text, so -3.5 in N(7,2) becomes "  -3.50".
  const std::vector<Case> cases = {
      {"LASTNAME", "M\x81ller-o"},
      {"lastName", "M\x81ller-o"},
      {"UPPER(LASTNAME)+FIRSTNAME", "M\x81LLER-Oanne  "},
      {"upper( firstname ) + lastname", "ANNE  M\x81ller-o"},
      {"keyword+CHR(179)+' '+NAME", "cat  \xB3 Fluffy    "},
      {"UPPER('ab'+\"cd\"+FIRSTNAME)", "ABCDANNE  "},
      {"UPPER(UPPER(keyword))", "CAT  "},
      {"''+KEYWORD", "cat  "},
      {"CHR(65)+CHR( 0 )", std::string("A\0", 2)},
      {"COMMON", "   42"},
      {"  common  ", "   42"},
      {"PRICE", "  -3.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto expr = store_.compile(c.text);
    ASSERT_NE(expr, nullptr);
    EXPECT_EQ(store_.evaluate(*expr), c.value);
    // Key size is fixed by the expression, so it equals the length of every value it yields.
    EXPECT_EQ(expr->key_size(), static_cast<int>(c.value.size()));
  }
  // Only a lone numeric field compiles to a numeric key, whose decimals come from the field.
  EXPECT_TRUE(store_.compile("COMMON")->numeric());
  EXPECT_EQ(store_.compile("PRICE")->decimals(), 2);
  EXPECT_FALSE(store_.compile("LASTNAME")->numeric());
}

// At end of file, fields evaluate to blanks of their width, while literals keep their text: 8
// blanks + "|" + 6 blanks.
TEST_F(KeyExpressionTest, ValueAtEndOfFileIsBlankAtFullWidth) {
  const auto expr = store_.compile("UPPER(LASTNAME)+'|'+FIRSTNAME");
  store_.skip();
  ASSERT_TRUE(store_.eof());
  EXPECT_EQ(store_.evaluate(*expr), std::string(8, ' ') + "|" + std::string(6, ' '));
}

TEST_F(KeyExpressionTest, AnythingElseIsAnExpressionFailure) {
  // Rejected expressions include a dangling or leading +, juxtaposition or minus, functions other
  // than UPPER and CHR, unbalanced brackets or quotes, and CHR outside 0-255. Also rejected are
  // mixing a numeric field with anything, UPPER on a number, a date field, and plain parentheses.
  const std::vector<const char*> bad = {
      "",
      "   ",
      "LASTNAME+",
      "+LASTNAME",
      "NOSUCH",
      "LASTNAME FIRSTNAME",
      "LASTNAME-FIRSTNAME",
      "SUBSTR(LASTNAME,1,3)",
      "TRIM(LASTNAME)",
      "UPPER(LASTNAME",
      "UPPER LASTNAME",
      "'open",
      "\"open'",
      "CHR(256)",
      "CHR(x)",
      "CHR()",
      "COMMON+LASTNAME",
      "LASTNAME+COMMON",
      "COMMON+COMMON",
      "UPPER(COMMON)",
      "UPDATED",
      "(LASTNAME)",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    Status status;
    EXPECT_EQ(test::failure_of([&] { (void)store_.compile(text); }, &status),
              FailKind::kExpression);
    EXPECT_FALSE(status.detail.empty());
    // The failure text, cut to a 64-character screen line, must fit that width.
    EXPECT_LE(status.screen_line(64).size(), 64u);
  }
}

}  // namespace
}  // namespace kd
