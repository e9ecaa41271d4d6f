// An entry brought in by 'kdtool import' is found in the real program: by its last name,
// and by one of its categories through the keyword pick list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testing/e2e_fixture.h"

namespace kd {
namespace {

bool card_shows_imported(const std::vector<std::string>& rows) {
  return testing::pane_text(rows, 5, 17, 11) == "Zylberstein" &&
         testing::pane_text(rows, 4, 17, 5) == "Ruth\u00e9" &&
         testing::pane_text(rows, 3, 17, 14) == "Quilt & Thread";
}

class ImportE2e : public testing::E2eTest {};

TEST_F(ImportE2e, AnImportedEntryIsFoundByLastNameAndByCategory) {
  if (!set_up_sample_book(120, 1)) return;
  const testing::TempDir files;
  const std::filesystem::path card = files / "card.vcf";
  std::ofstream(card, std::ios::binary)
      << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ruth\u00e9 "
         "Zylberstein\r\nN:Zylberstein;Ruth\u00e9;;;\r\n"
         "ORG:Quilt & Thread\r\nTEL;TYPE=work:(802) 555-0160\r\nCATEGORIES:Quilting,Tea\r\n"
         "END:VCARD\r\n";
  const std::string import = std::string(KD_BINARY_DIR) + "/tools/kdtool import " +
                             dir_.path().string() + " " + card.string() + " >/dev/null";
  ASSERT_EQ(std::system(import.c_str()), 0);

  const std::unique_ptr<testing::TmuxSession> session = start_at_main_menu();
  ASSERT_FALSE(HasFailure());
  const testing::TmuxSession& t = *session;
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
  back_to_main_menu(t);
  quit(t);
}

}  // namespace
}  // namespace kd
