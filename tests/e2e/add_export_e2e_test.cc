// Adding a name through the new-name form of the real program and finding it again by
// look-up, then exporting the whole table as delimited text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testing/e2e_fixture.h"
#include "testing/text.h"

namespace kd {
namespace {

using testing::pane_text;

class AddExportE2eTest : public testing::E2eTest {};

TEST_F(AddExportE2eTest, NewNameIsFoundByLookUpAndWrittenByTheExport) {
  ASSERT_NO_FATAL_FAILURE(write_sample_book(30, 11));
  auto session = start_at_main_menu();
  ASSERT_FALSE(HasFailure());
  testing::TmuxSession& t = *session;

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
    return pane_text(rows, 5, 17, 10) == "Zyzzlewick";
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
    return pane_text(rows, 5, 17, 10) == "Zyzzlewick" && pane_text(rows, 4, 17, 4) == "Wren" &&
           pane_text(rows, 3, 17, 16) == "Quillfeather Ink" &&
           pane_text(rows, 14, 56, 10) == "     31/31";
  })) << t.dump();
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_text("LOOK UP NAMES BY...")) << t.dump();
  ASSERT_NO_FATAL_FAILURE(back_to_main_menu(t));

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
  ASSERT_NO_FATAL_FAILURE(quit(t));

  const std::string text = testing::file_bytes(dir_ / "DUMP.TXT");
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

// The copy of a large book reads no key: the line that says the file is being made, and
// the hidden cursor, must reach the terminal before it starts, not after it ends.
TEST_F(AddExportE2eTest, ALargeExportShowsItsCreatingLineWithoutACursorDuringTheCopy) {
  ASSERT_NO_FATAL_FAILURE(write_sample_book(100000, 5));
  auto session = start_at_main_menu();
  ASSERT_FALSE(HasFailure());
  testing::TmuxSession& t = *session;
  t.send_keys({"5"});
  ASSERT_TRUE(t.wait_for_text("EXPORT DATA FOR...")) << t.dump();
  t.send_keys({"3"});
  ASSERT_TRUE(t.wait_for_text("File You Want To Create ------->")) << t.dump();
  t.send_text("big");
  t.send_keys({"Enter"});
  // The cursor's state and the screen in one tmux command, so that both are of one moment.
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
    const std::string moment =
        t.tmux({"display-message", "-p", "#{cursor_flag}", ";", "capture-pane", "-p"});
    if (moment.find("Creating The File BIG.TXT") != std::string::npos) seen = moment;
    ASSERT_EQ(moment.find("Successfully Created"), std::string::npos)
        << "the copy ended before its screen was seen";
  }
  ASSERT_FALSE(seen.empty()) << t.dump();
  EXPECT_TRUE(seen.starts_with("0\n")) << "the cursor is shown during the copy\n" << seen;
  ASSERT_TRUE(t.wait_for_text("BIG.TXT Successfully Created In The Kardolin Directory.",
                              std::chrono::seconds(60)))
      << t.dump();
  t.send_keys({"x"});
  ASSERT_TRUE(t.wait_for_text("EXPORT DATA FOR...")) << t.dump();
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_text("Kardolin Address Manager")) << t.dump();
  ASSERT_NO_FATAL_FAILURE(quit(t));
}

}  // namespace
}  // namespace kd
