#include "app/kd_intro.h"

#include <string>

#include "screen/session.h"

namespace kd {
namespace {

constexpr char kBlock = static_cast<char>(219);
constexpr char kShade = static_cast<char>(177);

constexpr int kFrontSteps = 1040;  // 13 rows of 80 cells for each front

// kNone: no colour set yet.
enum class Ink { kNone, kWhite, kShadow };

// Block letters in strokes. A stroke is two white lines of blocks with a black shadow
// line just right of them; a bar is a row of white blocks ended by one shadow block.
// Every cell is written with say at in the stroke's colour, in drawing order.
class Letters {
 public:
  explicit Letters(Terminal& t) : t_(t) {}

  void cell(int row, int col, Ink ink) {
    if (ink_ != ink) {
      t_.set_colour(ink == Ink::kWhite ? "W+/N" : "N/N");
      ink_ = ink;
    }
    t_.say(row, col, std::string(1, kBlock));
  }

  // A stroke over rows top..bottom whose left white column starts at `col` on the top
  // row and moves `slope` columns a row (0 vertical, 1 down-right, -1 down-left). Each
  // line is drawn from the stroke's start: the two white lines, then the shadow.
  void stroke(int top, int bottom, int col, int slope = 0) {
    for (int line = 0; line < 3; ++line) {
      const Ink ink = line < 2 ? Ink::kWhite : Ink::kShadow;
      for (int row = top; row <= bottom; ++row) cell(row, col + slope * (row - top) + line, ink);
    }
  }

  // White cells from `left` to `right`, then the shadow block at right + 1.
  void bar(int row, int left, int right) {
    for (int col = left; col <= right; ++col) cell(row, col, Ink::kWhite);
    cell(row, right + 1, Ink::kShadow);
  }

  // The o-shaped letter: rows top..top+4, bars of 11 white blocks from `left`, sides one
  // white column wide; the right side's shadow runs over all five rows.
  void ring(int top, int left) {
    const int bottom = top + 4;
    const int right = left + 10;
    for (int col = left; col <= right; ++col) cell(top, col, Ink::kWhite);
    for (int col = left; col <= right; ++col) cell(bottom, col, Ink::kWhite);
    for (int row = top; row <= bottom; ++row) cell(row, left, Ink::kWhite);
    for (int row = top + 1; row < bottom; ++row) cell(row, left + 1, Ink::kShadow);
    for (int row = top; row <= bottom; ++row) cell(row, right, Ink::kWhite);
    for (int row = top; row <= bottom; ++row) cell(row, right + 1, Ink::kShadow);
  }

  // Two white blocks and their shadow.
  void dot(int row, int col) { stroke(row, row, col); }

 private:
  Terminal& t_;
  Ink ink_ = Ink::kNone;  // the colour set last
};

void background(Terminal& t) {
  t.set_colour("BR+/N");
  const std::string shade(1, kShade);
  int L1 = 0, S1 = 0;    // the first front: from the top-left corner, rightwards
  int L2 = 24, S2 = 79;  // the second: from the bottom-right corner, leftwards
  for (int KOUNT = 0; KOUNT < kFrontSteps; ++KOUNT) {
    t.say(L1, S1, shade);
    t.say(L2, S2, shade);
    if (++S1 > 79) {
      S1 = 0;
      ++L1;
    }
    if (--S2 < 0) {
      S2 = 79;
      --L2;
    }
  }
}

void border(Terminal& t) {
  t.set_colour("GR+/N");
  const std::string block(1, kBlock);
  for (int LINE = 0; LINE <= 24; ++LINE) {
    t.say(LINE, 0, block);
    t.say(LINE, 79, block);
    if (LINE == 0 || LINE == 24) {
      for (int SPACE = 0; SPACE <= 79; ++SPACE) t.say(LINE, SPACE, block);
    }
  }
}

// "Kardo-" within rows 2-8, columns 4-73: K and d tall (rows 2-8), a, r and o short
// (rows 4-8), the hyphen on row 6 with its shadow at column 73.
void first_line(Letters& p) {
  // K: the stem, the upper arm down-left to the middle row, the lower arm down-right.
  p.stroke(2, 8, 4);
  p.stroke(2, 5, 10, -1);
  p.stroke(6, 8, 8, 1);

  // a: top, middle and bottom bars, the left side of the bowl, the right stem. The bowl
  // side's shadow falls on the middle and bottom bars, which are written white again.
  p.bar(4, 16, 24);
  p.bar(6, 16, 24);
  p.stroke(6, 8, 16);
  p.bar(8, 16, 24);
  p.stroke(4, 8, 23);
  p.cell(6, 18, Ink::kWhite);

  // r: the stem and its top bar.
  p.stroke(4, 8, 29);
  p.bar(4, 29, 35);

  // d: the bowl's left side, its top and bottom bars, the tall right stem.
  p.stroke(4, 8, 40);
  p.bar(4, 40, 48);
  p.bar(8, 40, 48);
  p.stroke(2, 8, 47);

  p.ring(4, 53);

  p.bar(6, 68, 72);
}

// "lin" within rows 11-18, columns 16-51: L rows 11-18, i and N rows 12-18.
void second_line(Letters& p) {
  p.stroke(11, 18, 16);
  p.bar(18, 16, 26);

  p.dot(12, 32);
  p.stroke(14, 18, 32);

  // N: the left stem, the diagonal from its top down-right, the right stem.
  p.stroke(12, 18, 39);
  p.stroke(12, 18, 41, 1);
  p.stroke(12, 18, 49);
}

void version_box(Terminal& t) {
  t.set_colour("");
  for (int row = 14; row <= 17; ++row) t.say(row, 59, std::string(15, ' '));
  t.set_colour("W+/B");
  t.box(13, 57, 16, 71, BoxStyle::kDouble);
  t.set_colour("GR+/B");
  t.say(14, 58, " Version 1.4 ");
  t.say(15, 58, " Summer 1994 ");
}

}  // namespace

void KD_INTRO(Session& s) {
  Terminal& t = s.term;
  t.set_cursor(false);
  t.set_colour("");
  t.clear();
  background(t);
  border(t);

  Letters letters(t);
  first_line(letters);
  second_line(letters);

  version_box(t);
  t.set_colour("B/W");
  t.say(23, 32, "  Lem Tarrowby  ");
  t.pause("");
}

}  // namespace kd
