/*
 * Exchanges tables with the Python dbfread and dbf packages through helper scripts. Each direction
 * checks that the values one side writes are the values the other side reads. run_python builds a
 * shell command for a script, and testing::run_command returns its exit status and output. A test
 * is skipped when /usr/bin/python3 or the needed Python package is missing. Otherwise the script's
 * output, or the table it produced, is compared with fixed expectations.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "testing/command.h"
#include "tests/record_store/store_fixture.h"

// Tables exchanged with Debian's python3-dbfread and python3-dbf: what one writes the
// other reads with the same values.
namespace kd {
namespace {

// A script exit status with this value is taken to mean that its Python package is not installed;
// the test is then skipped rather than failed.
constexpr int kMissingPackage = 3;

// Runs a helper script of tests/interop with the system Python; returns its exit status
// and its standard output.
int run_python(const std::string& script, const std::filesystem::path& arg, std::string& out) {
  // KD_SOURCE_DIR is joined to the neighbouring literals at compile time. The script path and the
  // argument are wrapped in single quotes for the shell, and stderr is discarded so that `out`
  // holds only the script's standard output.
  const std::string command = "/usr/bin/python3 '" KD_SOURCE_DIR "/tests/interop/" + script +
                              "' '" + arg.string() + "' 2>/dev/null";
  return testing::run_command(command, out);
}

TEST(Interop, TableWrittenByTheStoreReadsInDbfread) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 missing";
  testing::TempDir dir;
  {
    RecordStore store(dir.path());
    store.create_table("P.DBF", {{"NAME", 'C', 10, 0},
                                 {"AGE", 'N', 3, 0},
                                 {"PRICE", 'N', 7, 2},
                                 {"BORN", 'D', 8, 0},
                                 {"OK", 'L', 1, 0}});
    store.open_table("P.DBF");
    struct Row {
      const char* name;
      double age;
      double price;
      const char* born;
      const char* ok;
    };
    // Row 2's name carries the byte 0x81, and row 3 is marked deleted after the loop.
    for (const Row& r : std::vector<Row>{{"Ann", 31, 12.5, "19900102", "T"},
                                         {"Bob \x81", 7, -0.25, "", "F"},
                                         {"Gone", 99, 0, "20000229", "T"},
                                         {"Zoe", 0, 1234.5, "20241231", " "}}) {
      store.append_blank();
      store.replace("NAME", r.name);
      store.replace("AGE", r.age);
      store.replace("PRICE", r.price);
      store.replace_date("BORN", r.born);
      store.replace("OK", r.ok);
    }
    store.go_to(3);
    store.mark_deleted();
    store.close_all();
  }
  std::string out;
  const int status = run_python("read_with_dbfread.py", dir / "P.DBF", out);
  if (status == kMissingPackage) GTEST_SKIP() << "python3-dbfread is not installed";
  ASSERT_EQ(status, 0) << out;
  // Record 3 is deleted, so it is absent from dbfread's output. The empty date reads as None, and
  // the blank logical value reads as None.
  EXPECT_EQ(out,
            "NAME='Ann'|AGE=31|PRICE=12.5|BORN=datetime.date(1990, 1, 2)|OK=True\n"
            "NAME='Bob \xc3\xbc'|AGE=7|PRICE=-0.25|BORN=None|OK=False\n"
            "NAME='Zoe'|AGE=0|PRICE=1234.5|BORN=datetime.date(2024, 12, 31)|OK=None\n");
}

TEST(Interop, TableWrittenByDbfReadsInTheStore) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 missing";
  testing::TempDir dir;
  std::string out;
  const int status = run_python("write_with_dbf.py", dir / "P.DBF", out);
  if (status == kMissingPackage) GTEST_SKIP() << "python3-dbf is not installed";
  ASSERT_EQ(status, 0) << out;
  RecordStore store(dir.path());
  store.open_table("P.DBF");
  ASSERT_EQ(store.reccount(), 4u);
  EXPECT_EQ(test::column(store, "NAME"),
            (std::vector<std::string>{"Ann       ", "Bob \x81     ", "Gone      ", "          "}));
  struct Expected {
    double age;
    double price;
    const char* born;
    bool deleted;
  };
  // Record 4 has zeros for its numbers and a blank date. Only record 3 is marked deleted.
  const std::vector<Expected> expected = {{31, 12.5, "19900102", false},
                                          {7, -0.25, "        ", false},
                                          {99, 0, "20000229", true},
                                          {0, 0, "        ", false}};
  for (std::uint32_t r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    store.go_to(r);
    EXPECT_EQ(store.number("AGE"), expected[r - 1].age);
    EXPECT_EQ(store.number("PRICE"), expected[r - 1].price);
    EXPECT_EQ(store.date("BORN"), expected[r - 1].born);
    EXPECT_EQ(store.deleted(), expected[r - 1].deleted);
  }
  store.go_to(1);
  EXPECT_EQ(store.field("OK"), "T");
  store.go_to(2);
  EXPECT_EQ(store.field("OK"), "F");
  // And the store's own pack keeps it readable to both.
  store.pack();
  EXPECT_EQ(store.reccount(), 3u);
  store.close_all();
  out.clear();
  ASSERT_EQ(run_python("read_with_dbfread.py", dir / "P.DBF", out), 0);
  // One output line per record read.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
  EXPECT_NE(out.find("NAME='Bob \xc3\xbc'|AGE=7|PRICE=-0.25"), std::string::npos);
}

}  // namespace
}  // namespace kd
