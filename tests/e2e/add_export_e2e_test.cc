// Adding a name through the new-name form of the real program and finding it again by
// look-up, then exporting the whole table as delimited text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace kd {
namespace {

using testing::TmuxOptions;
using testing::TmuxSession;

const std::string kKardolin = std::string(KD_BINARY_DIR) + "/app/kardolin";
const std::string kKdtool = std::string(KD_BINARY_DIR) + "/tools/kdtool";

// The characters of a pane row from column `col` on.
std::string from_column(const std::string& row, std::size_t col, std::size_t count) {
  const std::vector<std::string> chars = testing::utf8_chars(row);
  std::string out;
  for (std::size_t c = col; c < chars.size() && c < col + count; ++c) out += chars[c];
  return out;
}

TEST(AddExportE2eTest, NewNameIsFoundByLookUpAndWrittenByTheExport) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  testing::TempDir dir;
  const std::string cmd =
      kKdtool + " sample " + dir.path().string() + " --n 30 --seed 11 >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  TmuxOptions options;
  options.working_dir = dir.path();
  TmuxSession t({kKardolin}, options);
  ASSERT_TRUE(t.wait_for_text("Lem Tarrowby")) << t.dump();
  t.send_keys({"x"});
  ASSERT_TRUE(t.wait_for_text("Kardolin Address Manager")) << t.dump();

  // The new-name form opens on record 31 of 31.
  t.send_keys({"3"});
  ASSERT_TRUE(t.wait_for_text("31/31")) << t.dump();
  t.send_text("Quillfeather Ink");
  t.send_keys({"Enter"});
  t.send_text("Wren");
  t.send_keys({"Enter"});
  t.send_text("Zyzzlewick");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for([](const auto& rows) {
    return rows.size() > 5 && from_column(rows[5], 17, 10) == "Zyzzlewick";
  })) << t.dump();
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_text("Do You Want To Save The New Entry?  Y/N")) << t.dump();
  t.send_keys({"y"});
  ASSERT_TRUE(t.wait_for_text("Kardolin Address Manager", std::chrono::seconds(10))) << t.dump();

  // Found by its last name, typed in lower case.
  t.send_keys({"1"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP NAMES BY...")) << t.dump();
  t.send_keys({"1"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP LAST NAME ->")) << t.dump();
  t.send_text("zyzz");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for([](const auto& rows) {
    return rows.size() > 14 && from_column(rows[5], 17, 10) == "Zyzzlewick" &&
           from_column(rows[4], 17, 4) == "Wren" &&
           from_column(rows[3], 17, 16) == "Quillfeather Ink" &&
           from_column(rows[14], 56, 10) == "     31/31";
  })) << t.dump();
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP NAMES BY...")) << t.dump();
  t.send_keys({"5"});
  ASSERT_TRUE(t.wait_for_text("Kardolin Address Manager")) << t.dump();

  // The whole table as delimited text.
  t.send_keys({"5"});
  ASSERT_TRUE(t.wait_for_text("EXPORT DATA FOR...")) << t.dump();
  t.send_keys({"3"});
  ASSERT_TRUE(t.wait_for_text("File You Want To Create ------->")) << t.dump();
  t.send_text("dump");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for_text("DUMP.TXT Successfully Created In The Kardolin Directory."))
      << t.dump();
  ASSERT_TRUE(t.wait_for_text("Press any key to continue...")) << t.dump();
  t.send_keys({"x"});
  ASSERT_TRUE(t.wait_for_text("EXPORT DATA FOR...")) << t.dump();
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_text("Kardolin Address Manager")) << t.dump();
  t.send_keys({"6"});
  ASSERT_TRUE(t.wait_for_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);

  std::ifstream in(dir.path() / "DUMP.TXT", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\x1A');
  std::size_t lines = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 31u);
  const std::string start = "\"Quillfeather Ink\",\"Wren\",\"Zyzzlewick\",";
  const std::size_t line = text.find("\r\n" + start);
  ASSERT_NE(line, std::string::npos) << text;
  const std::size_t end = text.find("\r\n", line + 2);
  // The last field, COMMON, as plain digits: the new entry is record 31.
  EXPECT_EQ(text.substr(end - 3, 3), ",31");
}

}  // namespace
}  // namespace kd
