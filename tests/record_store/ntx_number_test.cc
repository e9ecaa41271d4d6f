// Seeking numbers in indexes on a numeric field, whatever padding the writer used:
// blanks ("     12"), zeros ("0000012"), or either with a trailing NUL.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/record_store/ntx_index.h"
#include "tests/record_store/ntx_fixture.h"

namespace kd {
namespace {

struct Form {
  const char* name;
  const char* format;  // printf format of one key
  bool nul;            // a NUL byte after the number
};

std::string key_text(const Form& form, double value) {
  char text[32];
  std::snprintf(text, sizeof text, form.format, value);
  std::string key = text;
  if (form.nul) key.push_back('\0');
  return key;
}

// Values 1..300 but the multiples of ten, value v held by (v % 3) + 1 records; looked up
// from 0 to 305: present ones found on their first record, absent ones not found with
// the cursor on the next greater value.
TEST(NtxNumber, NumbersAreFoundInEveryPadding) {
  const std::vector<Form> forms = {{"blanks", "%7.0f", false},
                                   {"zeros", "%07.0f", false},
                                   {"blanks and NUL", "%7.0f", true},
                                   {"zeros and NUL", "%07.0f", true}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    testing::TempDir dir;
    std::vector<NtxEntry> entries;
    std::uint32_t recno = 1;
    for (int copy = 0; copy < 3; ++copy) {
      for (int v = 1; v <= 300; ++v) {
        if (v % 10 != 0 && copy <= v % 3) entries.push_back({key_text(form, v), recno++});
      }
    }
    const int key_size = static_cast<int>(entries[0].key.size());
    NTX_ASSERT_OK(NtxIndex::build(dir / "KD_COMM.NTX", "COMMON", key_size, 0, entries));
    const auto index = ntx_test::open_index(dir / "KD_COMM.NTX");
    ASSERT_NE(index, nullptr);
    for (int v = 0; v <= 305; ++v) {
      SCOPED_TRACE(v);
      NtxCursor cur;
      bool found = false;
      NTX_ASSERT_OK(ntx_seek_number(*index, v, cur, found));
      const bool present = v >= 1 && v <= 300 && v % 10 != 0;
      EXPECT_EQ(found, present);
      if (v > 299) {
        EXPECT_FALSE(cur.valid());
        continue;
      }
      ASSERT_TRUE(cur.valid());
      NtxEntry e;
      NTX_ASSERT_OK(index->entry(cur, e));
      const int expected = present ? v : v + 1;
      EXPECT_EQ(e.key, key_text(form, expected));
      EXPECT_EQ(e.recno, static_cast<std::uint32_t>(expected - expected / 10)) << "first record";
    }
  }
}

// Two decimals, and negative numbers, whose text sorts after the positive ones as bytes.
TEST(NtxNumber, DecimalsAndNegativeNumbers) {
  testing::TempDir dir;
  const Form form{"two decimals", "%7.2f", false};
  const std::vector<double> values = {-3.25, -1, 0, 2.5, 12.5, 100.75, 9999.99};
  std::vector<NtxEntry> entries;
  std::uint32_t recno = 1;
  for (const double v : values) entries.push_back({key_text(form, v), recno++});
  NTX_ASSERT_OK(NtxIndex::build(dir / "AMOUNT.NTX", "AMOUNT", 7, 2, entries));
  const auto index = ntx_test::open_index(dir / "AMOUNT.NTX");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->decimals(), 2);
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i]);
    NtxCursor cur;
    bool found = false;
    NTX_ASSERT_OK(ntx_seek_number(*index, values[i], cur, found));
    EXPECT_TRUE(found);
    NtxEntry e;
    NTX_ASSERT_OK(index->entry(cur, e));
    EXPECT_EQ(e.recno, i + 1);
  }
  for (const double absent : {12.49, 12.51, 1.0, -2.0, 10000.0}) {
    NtxCursor cur;
    bool found = true;
    NTX_ASSERT_OK(ntx_seek_number(*index, absent, cur, found));
    EXPECT_FALSE(found) << absent;
  }
}

// A number sought in an index of keys wider than any number's text: nothing found, and
// nothing read past the text.
TEST(NtxNumber, WideKeysHoldNoNumber) {
  testing::TempDir dir;
  NTX_ASSERT_OK(NtxIndex::build(dir / "WIDE.NTX", "NOTE1", 200, 0,
                                {{ntx_test::padded("NOT A NUMBER", 200), 1}}));
  const auto index = ntx_test::open_index(dir / "WIDE.NTX");
  ASSERT_NE(index, nullptr);
  NtxCursor cur;
  bool found = true;
  NTX_ASSERT_OK(ntx_seek_number(*index, 12, cur, found));
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace kd
