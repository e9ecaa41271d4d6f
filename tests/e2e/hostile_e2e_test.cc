// Bytes from a hostile file on a real terminal: a record and an index expression holding
// escape sequences (a clipboard write, a screen clear). kdtool check and the line the
// program prints when a failure ends it show them escaped, so the shell's screen stays.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/record_store/record_store.h"
#include "testing/e2e_fixture.h"

namespace kd {
namespace {

class HostileE2eTest : public testing::E2eTest {};

bool holds(const std::vector<std::string>& rows, std::string_view text) {
  for (const std::string& r : rows) {
    if (r.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(HostileE2eTest, EscapeSequencesFromFilesArePrintedEscapedAndTheScreenStays) {
  ASSERT_NO_FATAL_FAILURE(write_sample_book(20, 3));
  {
    RecordStore store(dir_.path());
    store.select(Area::kB);
    store.open_table("KD_DATA.DAT");
    store.go_to(3);
    store.replace("LASTNAME", "Evil\x1b]52;c;SGk=\x07\x1b[2J");
    // As another program's change would: no change mark, so the program starts without a
    // rebuild and sets the planted index below as it stands.
    store.clear_change_mark();
  }
  {
    // The last-name index's stored expression, which the program compiles when a look-up
    // by last name sets the index.
    std::fstream ix(dir_ / "KD_LNAME.NTX", std::ios::binary | std::ios::in | std::ios::out);
    ix.seekp(22);
    ix.write("UPPER(\x1b[2J)", 12);
  }
  const std::string script = "printf 'MARKER-BEFORE\\n'; '" + kdtool_program().string() +
                             "' check . ; '" + kardolin_program().string() +
                             "'; printf 'MARKER-AFTER %s\\n' $?";
  testing::TmuxOptions options;
  options.working_dir = dir_.path();
  testing::TmuxSession t({"/bin/sh", "-c", script}, options);

  ASSERT_TRUE(t.wait_for_text("Lem Tarrowby")) << t.dump();
  t.send_keys({"x"});
  ASSERT_TRUE(t.wait_for_text("Kardolin Address Manager")) << t.dump();
  t.send_keys({"1"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP NAMES BY...")) << t.dump();
  t.send_keys({"1"});
  // The top row: the failure's short form, the byte as its glyph.
  ASSERT_TRUE(t.wait_for_text("Press a key.")) << t.dump();
  const std::string top = t.lines().at(0);
  EXPECT_TRUE(top.starts_with("set indexes: bad expression KD_LNAME.NTX: ")) << top;
  t.send_keys({"x"});
  ASSERT_TRUE(t.wait_for_text("MARKER-AFTER 1")) << t.dump();

  ASSERT_TRUE(t.wait_for_exit()) << t.dump();
  // The pane's rows and the one its "Pane is dead" line pushed up. Nothing cleared the
  // screen: the line printed before both programs is still there, on row 0.
  const std::vector<std::string> rows = t.lines(1);
  EXPECT_TRUE(rows.at(0).starts_with("MARKER-BEFORE")) << t.dump();
  // kdtool shows the record's bytes as their code page 437 glyphs...
  EXPECT_TRUE(holds(rows, "Evil\u2190]52;c;SGk=\u2022\u2190[2J")) << t.dump();
  EXPECT_TRUE(holds(rows, "KD_LNAME.NTX: built on \"UPPER(\u2190[2J)\"")) << t.dump();
  // ...and the program's last line, the whole of it, escaped.
  EXPECT_TRUE(holds(rows, "kardolin: set indexes: bad expression KD_LNAME.NTX: ")) << t.dump();
  EXPECT_TRUE(holds(rows, "UPPER(\\x1B[2J)")) << t.dump();
}

}  // namespace
}  // namespace kd
