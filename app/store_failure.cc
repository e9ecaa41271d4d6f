#include "app/store_failure.h"

#include <array>
#include <string>

#include "app/program_end.h"
#include "screen/session.h"

namespace kd {
namespace {

constexpr int kQuestionColumn = 65;
constexpr std::string_view kQuestion = "Retry? (Y/N)";
constexpr std::string_view kPressAKey = "Press a key.";

// Bright white on red: the line must stand out on whatever screen is up.
constexpr std::uint8_t kLineAttr = 0x4F;

}  // namespace

void show_store_failure(Session& s, const Status& status) {
  Terminal& t = s.term;
  ScreenBuffer& scr = t.screen();
  // The top row and cursor come back as they were when the user retries.
  std::array<Cell, kCols> saved{};
  for (int c = 0; c < kCols; ++c) saved[static_cast<std::size_t>(c)] = scr.at(0, c);
  const int row = scr.cursor_row();
  const int col = scr.cursor_col();
  const bool visible = scr.cursor_visible();

  const bool ask = status.retryable();
  // A blank column before the question or the prompt.
  const std::size_t room = (ask ? kQuestionColumn : kCols - kPressAKey.size()) - 1;
  for (int c = 0; c < kCols; ++c) scr.put(0, c, ' ', kLineAttr);
  scr.put_text(0, 0, status.screen_line(room), kLineAttr);

  if (!ask) {
    scr.put_text(0, kCols - static_cast<int>(kPressAKey.size()), kPressAKey, kLineAttr);
    scr.set_cursor(0, kCols - 1);
    t.inkey(true);
    throw ProgramEnd{status.message()};
  }

  scr.put_text(0, kQuestionColumn, kQuestion, kLineAttr);
  scr.set_cursor(0, kQuestionColumn + static_cast<int>(kQuestion.size()));
  scr.set_cursor_visible(true);
  for (;;) {
    const int k = t.inkey(true);
    if (k == 'Y' || k == 'y') break;
    if (k == 'N' || k == 'n') throw ProgramEnd{status.message()};
  }
  for (int c = 0; c < kCols; ++c) {
    const Cell& cell = saved[static_cast<std::size_t>(c)];
    scr.put(0, c, cell.ch, cell.attr);
  }
  scr.set_cursor(row, col);
  scr.set_cursor_visible(visible);
}

void install_store_failure_handler(Session& s) {
  s.store.set_failure_handler([&s](const Status& status) { show_store_failure(s, status); });
}

}  // namespace kd
