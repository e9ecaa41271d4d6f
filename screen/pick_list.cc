#include "screen/pick_list.h"

#include <algorithm>
#include <string>

#include "platform/terminal/keys.h"
#include "screen/boxes.h"
#include "screen/message_box.h"
#include "screen/scroll_pad.h"
#include "screen/session.h"

namespace kd {
namespace {

constexpr int ESC = key::kEsc;
constexpr int ENTER = key::kEnter;
constexpr int UP_ARROW = key::kUp;
constexpr int DOWN_ARROW = key::kDown;
constexpr int PG_UP = key::kPgUp;
constexpr int PG_DOWN = key::kPgDn;

// The four colour pairs: A1/A2 the arrows, BB1/BB2 the blank in place of an arrow,
// B1/B2 the list body, H1/H2 the highlighted row.
constexpr std::string_view kArrowColour = "N/W";
constexpr std::string_view kNoArrowColour = "W/W";
constexpr std::string_view kBodyColour = "R/W";
constexpr std::string_view kHighlightColour = "GR+/B";

// Code page 437: 179 a vertical bar, 24 and 25 the up and down arrows.
constexpr std::string_view kVerticalBar = "\xB3";
constexpr std::string_view kUpArrow = "\x18";
constexpr std::string_view kDownArrow = "\x19";
constexpr std::string_view kNoArrow = " ";

// The screen drawn before the search, whatever its outcome. Its boxes and column header
// stand at fixed places, whatever frame the list itself is given.
void draw_pick_screen(Session& s) {
  Terminal& t = s.term;
  t.set_colour("N/N");
  t.clear();
  OUTBOX(s, 1, 1, 23, 78);
  OUTBOX(s, 2, 8, 21, 71);
  OUTBOX(s, 4, 12, 20, 67);
  t.set_colour("GR/W");
  t.say(3, 17, "KEYWORD");
  t.say(3, 32, kVerticalBar);
  t.say(3, 34, "NAME");
  t.set_colour("B/W");
  t.say(22, 21, "<ENTER> To Select");
  t.say(22, 42, "<ESCAPE> To Cancel");
}

void show_no_keyword(Session& s, std::string_view sought) {
  Terminal& t = s.term;
  message_panel(s, {11, 16, 14, 67}, "W+/R", {10, 14, 13, 65}, {10, 15, 13, 64});
  t.set_colour("GR+/R");
  t.say(11, 23, "There Is No Keyword On File Called");
  t.set_colour("BG+/R");
  t.say(12, 23, sought);
  t.pause();
}

// The state of one pick list between two keystrokes: only record numbers, never entries.
// Invariants: the table stands on FLOOR; rows 1..CUR_DISP_R show the consecutive entries
// from FLOOR on and the rows below are blank; CEILING is CUR_DISP_R-1 entries after
// FLOOR; CUR_DISP_R < NUM_DISP_R only when CEILING is LAST; BETWEEN is HIGHLIGHT-1
// entries after FLOOR.
class PickList {
 public:
  PickList(Session& s, const KeyExpression& expr, int start_row, int start_col, int end_row,
           int end_col)
      : s_(s),
        store_(s.store),
        term_(s.term),
        EXPR(expr),
        START_ROW(start_row),
        START_COL(start_col),
        END_ROW(end_row),
        END_COL(end_col),
        NUM_DISP_R(end_row - start_row - 1),
        WIDTH(end_col - start_col - 1) {}

  // Runs from the found entry (the table stands on it) to Enter or Esc.
  std::uint32_t run() {
    const std::uint32_t FOUND_IT = store_.recno();
    FLOOR = FOUND_IT;
    BETWEEN = FOUND_IT;
    store_.go_bottom();
    LAST = store_.recno();
    store_.go_top();
    FIRST = store_.recno();
    store_.go_to(FLOOR);

    term_.set_colour(kBodyColour);
    term_.set_cursor(false);
    HIGHLIGHT = 1;
    CUR_DISP_R = FILL_BOX(s_, EXPR, START_ROW, START_COL, END_ROW, END_COL, FLOOR);
    take_ceiling();
    if (FIRST != FOUND_IT) mark(START_ROW + 1, kArrowColour, kUpArrow);
    if (CEILING != LAST) mark(END_ROW - 1, kArrowColour, kDownArrow);
    paint_highlighted_row(kHighlightColour);

    int KEY = term_.inkey(true);
    while (KEY != ESC) {
      paint_highlighted_row(kBodyColour);
      if (KEY == ENTER) {
        store_.go_to(BETWEEN);
        s_.XCOMMON = store_.number("COMMON");
        return store_.recno();
      }
      act_on(KEY);
      paint_highlighted_row(kHighlightColour);
      if (FLOOR != FIRST) {
        mark(START_ROW + 1, kArrowColour, kUpArrow);
      } else {
        mark(START_ROW + 1, kNoArrowColour, kNoArrow);
      }
      if (CEILING != LAST) {
        mark(END_ROW - 1, kArrowColour, kDownArrow);
      } else {
        mark(END_ROW - 1, kNoArrowColour, kNoArrow);
      }
      KEY = term_.inkey(true);
    }
    return 0;
  }

 private:
  void act_on(int KEY) {
    switch (KEY) {
      case UP_ARROW:
        if (HIGHLIGHT > 1) {
          --HIGHLIGHT;
        } else if (FLOOR != FIRST) {
          store_.skip(-1);
          FLOOR = store_.recno();
          SCROLL(s_, START_ROW + 1, START_COL + 1, END_ROW - 1, END_COL - 1, -1);
          if (CUR_DISP_R < NUM_DISP_R) ++CUR_DISP_R;
          take_ceiling();
        }
        break;
      case DOWN_ARROW:
        if (HIGHLIGHT < CUR_DISP_R) {
          ++HIGHLIGHT;
        } else if (CEILING != LAST) {
          store_.skip(1);
          FLOOR = store_.recno();
          SCROLL(s_, START_ROW + 1, START_COL + 1, END_ROW - 1, END_COL - 1, 1);
          take_ceiling();
        }
        break;
      case PG_UP:
        store_.skip(-NUM_DISP_R);
        FLOOR = store_.recno();
        CUR_DISP_R = FILL_BOX(s_, EXPR, START_ROW, START_COL, END_ROW, END_COL, FLOOR);
        take_ceiling();
        break;
      case PG_DOWN:
        if (CEILING != LAST) {
          store_.skip(NUM_DISP_R);
          FLOOR = store_.recno();
          CUR_DISP_R = FILL_BOX(s_, EXPR, START_ROW, START_COL, END_ROW, END_COL, FLOOR);
          take_ceiling();
          HIGHLIGHT = std::min(HIGHLIGHT, CUR_DISP_R);
        }
        break;
      default:
        break;
    }
  }

  // CEILING := the entry CUR_DISP_R-1 places after FLOOR; the table back on FLOOR.
  void take_ceiling() {
    const long n = CUR_DISP_R - 1;
    if (n <= 0) {
      CEILING = FLOOR;
      return;
    }
    store_.skip(n);
    CEILING = store_.recno();
    store_.skip(-n);
  }

  // Writes the highlighted row's entry in `colour` and notes it as BETWEEN; the table
  // back on FLOOR and the colour back at the body's.
  void paint_highlighted_row(std::string_view colour) {
    const long n = HIGHLIGHT - 1;
    term_.set_colour(colour);
    if (n > 0) store_.skip(n);
    term_.say(START_ROW + HIGHLIGHT, START_COL + 1, PAD(store_.evaluate(EXPR), WIDTH));
    BETWEEN = store_.recno();
    if (n > 0) store_.skip(-n);
    term_.set_colour(kBodyColour);
  }

  // The more-above or more-below mark left of the window's first or last row.
  void mark(int row, std::string_view colour, std::string_view glyph) {
    term_.set_colour(colour);
    term_.say(row, START_COL - 1, glyph);
    term_.set_colour(kBodyColour);
  }

  Session& s_;
  RecordStore& store_;
  Terminal& term_;
  const KeyExpression& EXPR;
  const int START_ROW;
  const int START_COL;
  const int END_ROW;
  const int END_COL;
  const int NUM_DISP_R;
  const int WIDTH;
  std::uint32_t FIRST = 0;
  std::uint32_t LAST = 0;
  std::uint32_t FLOOR = 0;
  std::uint32_t CEILING = 0;
  std::uint32_t BETWEEN = 0;
  int CUR_DISP_R = 0;
  int HIGHLIGHT = 1;
};

}  // namespace

std::uint32_t SKROL(Session& s, std::string_view EXPR, int START_ROW, int START_COL, int END_ROW,
                    int END_COL, std::string_view sought) {
  draw_pick_screen(s);
  s.store.seek(sought);
  if (s.store.eof()) {
    show_no_keyword(s, sought);
    return 0;
  }
  const auto row_expression = s.store.compile(EXPR);
  PickList list(s, *row_expression, START_ROW, START_COL, END_ROW, END_COL);
  return list.run();
}

int FILL_BOX(Session& s, const KeyExpression& EXPR, int START_ROW, int START_COL, int END_ROW,
             int END_COL, std::uint32_t FLOOR) {
  Terminal& t = s.term;
  RecordStore& store = s.store;
  const int rows = END_ROW - START_ROW - 1;
  const int WIDTH = END_COL - START_COL - 1;
  int filled = 0;
  while (!store.eof() && filled < rows) {
    t.say(START_ROW + filled + 1, START_COL + 1, PAD(store.evaluate(EXPR), WIDTH));
    store.skip(1);
    ++filled;
  }
  const std::string blank(static_cast<std::size_t>(std::max(WIDTH, 0)), ' ');
  for (int i = filled + 1; i <= rows; ++i) t.say(START_ROW + i, START_COL + 1, blank);
  store.go_to(FLOOR);
  t.set_cursor(true);
  return filled;
}

}  // namespace kd
