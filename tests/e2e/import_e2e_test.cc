// An entry brought in by 'kdtool import' is found in the real program: by its last name,
// and by one of its categories through the keyword pick list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace kd {
namespace {

using testing::TmuxOptions;
using testing::TmuxSession;

const std::string kKardolin = std::string(KD_BINARY_DIR) + "/app/kardolin";
const std::string kKdtool = std::string(KD_BINARY_DIR) + "/tools/kdtool";

// The text of `row` from column 17 on, `size` characters.
std::string at(const std::vector<std::string>& rows, int row, std::size_t size) {
  if (rows.size() <= static_cast<std::size_t>(row)) return {};
  const std::vector<std::string> chars = testing::utf8_chars(rows[static_cast<std::size_t>(row)]);
  std::string text;
  for (std::size_t c = 17; c < chars.size() && c < 17 + size; ++c) text += chars[c];
  return text;
}

bool card_shows_imported(const std::vector<std::string>& rows) {
  return at(rows, 5, 11) == "Zylberstein" && at(rows, 4, 5) == "Ruth\u00e9" &&
         at(rows, 3, 14) == "Quilt & Thread";
}

TEST(ImportE2e, AnImportedEntryIsFoundByLastNameAndByCategory) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const testing::TempDir dir;
  const testing::TempDir files;
  const std::string book = dir.path().string();
  ASSERT_EQ(std::system((kKdtool + " sample " + book + " --n 120 >/dev/null").c_str()), 0);
  const std::filesystem::path card = files / "card.vcf";
  std::ofstream(card, std::ios::binary)
      << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ruth\u00e9 "
         "Zylberstein\r\nN:Zylberstein;Ruth\u00e9;;;\r\n"
         "ORG:Quilt & Thread\r\nTEL;TYPE=work:(802) 555-0160\r\nCATEGORIES:Quilting,Tea\r\n"
         "END:VCARD\r\n";
  ASSERT_EQ(
      std::system((kKdtool + " import " + book + " " + card.string() + " >/dev/null").c_str()), 0);

  TmuxOptions options;
  options.working_dir = dir.path();
  TmuxSession t(std::vector<std::string>{kKardolin}, options);
  ASSERT_TRUE(t.wait_for_text("Lem Tarrowby")) << t.dump();
  t.send_keys({"x"});
  ASSERT_TRUE(t.wait_for_text("Kardolin Address Manager")) << t.dump();

  t.send_keys({"1"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP NAMES BY...")) << t.dump();
  t.send_keys({"1"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP LAST NAME ->")) << t.dump();
  t.send_text("zylb");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for(card_shows_imported)) << t.dump();
  EXPECT_TRUE(t.wait_for_text("121/121")) << t.dump();
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP NAMES BY...")) << t.dump();

  // Under the keyword, its company entry and its person entry both lead to it.
  t.send_keys({"4"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP KEY WORD ->")) << t.dump();
  t.send_text("quilting");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for_text("Zylberstein, Ruth\u00e9")) << t.dump();
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for(card_shows_imported)) << t.dump();

  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP NAMES BY...")) << t.dump();
  t.send_keys({"5"});
  ASSERT_TRUE(t.wait_for_text("Kardolin Address Manager")) << t.dump();
  t.send_keys({"6"});
  ASSERT_TRUE(t.wait_for_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
}

}  // namespace
}  // namespace kd
