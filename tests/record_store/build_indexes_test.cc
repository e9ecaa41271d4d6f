// Several indexes built from one pass over the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "tests/record_store/store_fixture.h"

namespace kd {
namespace {

TEST(BuildIndexesTest, SameFilesAsOneByOneAndTheLastControls) {
  test::TempFolder one;
  test::TempFolder all;
  const std::vector<IndexSpec> specs = {
      {"UPPER(NAME)", "A.NTX"}, {"COMMON", "B.NTX"}, {"CITY+NAME", "C.NTX"}};
  for (const test::TempFolder* dir : {&one, &all}) {
    RecordStore store(dir->path());
    store.create_table("T.DBF", {{"NAME", 'C', 12, 0}, {"COMMON", 'N', 6, 0}, {"CITY", 'C', 9, 0}});
    store.open_table("T.DBF");
    // Enough records for several levels of pages, with many equal names and cities.
    for (std::uint32_t r = 1; r <= 3000; ++r) {
      store.append_blank();
      store.replace("NAME", "name" + std::to_string((r * 7919) % 97));
      store.replace("COMMON", static_cast<double>(3001 - r));
      store.replace("CITY", r % 3 == 0 ? "Lisbon" : "Porto");
      if (r % 11 == 0) store.mark_deleted();
    }
    if (dir == &one) {
      for (const IndexSpec& s : specs) store.build_index(s.expression, s.file);
    } else {
      store.build_indexes(specs);
    }
    EXPECT_EQ(store.index_expression(), "CITY+NAME");
    store.seek("Lisbon   name1");
    EXPECT_TRUE(store.found());
    EXPECT_EQ(store.field("CITY"), "Lisbon   ");
  }
  for (const IndexSpec& s : specs) {
    EXPECT_EQ(test::read_bytes(one / s.file), test::read_bytes(all / s.file)) << s.file;
  }
}

TEST(BuildIndexesTest, AFailingExpressionBuildsNothing) {
  test::TempFolder dir;
  RecordStore store(dir.path());
  store.create_table("T.DBF", {{"NAME", 'C', 12, 0}});
  store.open_table("T.DBF");
  store.append_blank();
  EXPECT_EQ(test::failure_of([&] {
              store.build_indexes({{"NAME", "A.NTX"}, {"NOSUCH", "B.NTX"}});
            }),
            FailKind::kExpression);
  EXPECT_FALSE(std::filesystem::exists(dir / "A.NTX"));
}

}  // namespace
}  // namespace kd
