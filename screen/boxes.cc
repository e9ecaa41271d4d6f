/*
 * Draws raised and sunken shaded panels through the session's terminal. Both entry points pass
 * their two shades to one helper. The helper blanks the inclusive rectangle, then draws the top
 * and left sides in the first shade and the bottom and right sides in the second.
 */
#include "screen/boxes.h"

#include <string>

#include "screen/session.h"

namespace kd {
namespace {

constexpr char UL = static_cast<char>(218);
constexpr char LL = static_cast<char>(192);
constexpr char UR = static_cast<char>(191);
constexpr char LR = static_cast<char>(217);
constexpr char HL = static_cast<char>(196);
constexpr char VL = static_cast<char>(179);

void shaded_box(Session& s, int START_ROW, int START_COL, int END_ROW, int END_COL,
                const char* first_shade, const char* second_shade) {
  Terminal& t = s.term;
  const int W = END_COL - START_COL;
  t.set_colour("W/W");
  for (int row = START_ROW; row <= END_ROW; ++row) {
    // The rectangle is inclusive at both ends, so each row needs W + 1 blanks.
    t.say(row, START_COL, std::string(static_cast<std::size_t>(W + 1), ' '));
  }
  // The rule covers START_COL + 2 to END_COL - 2, which is W - 3 cells; columns 10 to 20 give a
  // rule over 12 to 18 between corners at 11 and 19. A width of 3 or less draws no rule.
  const std::string line = W > 3 ? std::string(static_cast<std::size_t>(W - 3), HL) : "";

  t.set_colour(first_shade);
  t.say(START_ROW, START_COL + 1, std::string(1, UL));
  t.say(START_ROW, START_COL + 2, line);
  t.say(END_ROW, START_COL + 1, std::string(1, LL));
  for (int row = START_ROW + 1; row <= END_ROW - 1; ++row)
    t.say(row, START_COL + 1, std::string(1, VL));

  // The bottom rule is drawn here, so it takes the second shade, opposite the top rule.
  t.set_colour(second_shade);
  t.say(START_ROW, END_COL - 1, std::string(1, UR));
  t.say(END_ROW, START_COL + 2, line);
  t.say(END_ROW, END_COL - 1, std::string(1, LR));
  for (int row = START_ROW + 1; row <= END_ROW - 1; ++row)
    t.say(row, END_COL - 1, std::string(1, VL));
}

}  // namespace

void OUTBOX(Session& s, int START_ROW, int START_COL, int END_ROW, int END_COL) {
  shaded_box(s, START_ROW, START_COL, END_ROW, END_COL, "W+/W", "N+/W");
}

void INBOX(Session& s, int START_ROW, int START_COL, int END_ROW, int END_COL) {
  shaded_box(s, START_ROW, START_COL, END_ROW, END_COL, "N+/W", "W+/W");
}

}  // namespace kd
