// The two notices a rebuild shows, as pictures of characters and attributes.
#include "data/rebuild_notice.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/record_store/record_store.h"
#include "screen/session.h"
#include "testing/temp_dir.h"
#include "testing/term.h"

namespace kd {
namespace {

// Attributes: 'f' yellow on magenta (panel and frame), 't' bright white on magenta,
// 'd' blinking bright white on magenta, 's' black on black (shadow), '.' untouched.
const testing::Legend kLegend = {{0x5E, 'f'}, {0x5F, 't'}, {0xDF, 'd'}, {0x00, 's'}, {0x07, '.'}};

std::string rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct NoticeCase {
  const char* name;
  void (*show)(Session&);
  std::string row11;        // columns 20..58
  std::string row11_attrs;  // columns 20..58
};

class Notice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(Notice, IsDrawnAndShownWithTheCursorOff) {
  const NoticeCase& c = GetParam();
  testing::TempDir dir;
  RecordStore store(dir.path());
  testing::Term t;
  Session s(t.terminal(), store);
  const int presents_before = t.display().presents();

  c.show(s);

  EXPECT_TRUE(t.shows(
      10, 20, 13, 58,
      {"╔" + rep("═", 35) + "╗  ", c.row11, "╚" + rep("═", 35) + "╝  ", std::string(39, ' ')}));
  EXPECT_TRUE(t.coloured(10, 20, 13, 58, kLegend,
                         {std::string(37, 'f') + "..", c.row11_attrs, std::string(37, 'f') + "ss",
                          ".." + std::string(37, 's')}));
  EXPECT_FALSE(t.screen().cursor_visible());
  // The rebuild reads no key, so the notice is put on the display at once.
  EXPECT_GT(t.display().presents(), presents_before);
  EXPECT_TRUE(t.display().last() == t.screen());
}

INSTANTIATE_TEST_SUITE_P(
    Both, Notice,
    ::testing::Values(
        NoticeCase{"Reindexing", show_reindexing_notice, "║  Please Wait While Reindexing...  ║  ",
                   "fff" + std::string(28, 't') + "ddd" + "ff" + "f" + "ss"},
        NoticeCase{"Deleting", show_deleting_notice, "║       Deleting The Entry...       ║  ",
                   "fff" + std::string(23, 't') + "ddd" + std::string(7, 'f') + "f" + "ss"}),
    [](const ::testing::TestParamInfo<NoticeCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace kd
