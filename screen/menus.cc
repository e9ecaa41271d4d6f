#include "screen/menus.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "screen/clock.h"
#include "screen/session.h"

namespace kd {
namespace {

constexpr int kMaxItems = 9;
constexpr int kEscapeItem = 5;

// The main menu's clock: row 21, columns 33 to 42 inside the date box, yellow on magenta.
constexpr long kClockRow = 21;
constexpr long kClockCol = 33;
constexpr long kClockAttr = 94;

// Where a sub-menu's boxes stand; MENU_2 and MENU_3 differ only in these.
struct SubMenuLayout {
  int panel_left, panel_right;   // the cyan panel's double frame, rows 2 to 22
  int shadow_col, shadow_width;  // the item box's shadow, rows 10 to 20
  int box_left, box_right;       // the item box's single frame, rows 9 to 19
  int item_col;                  // items, and the item box's inside from one column left
};

constexpr SubMenuLayout kNarrow{20, 60, 28, 28, 26, 53, 28};
constexpr SubMenuLayout kWide{10, 70, 18, 48, 16, 63, 18};

std::string spaces(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

// True when the text's numeric value, read from its start the way the text-to-number
// conversion reads it (leading blanks, a sign, digits with one decimal point), is not 0:
// the item was numbered by an earlier display.
bool has_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
      break;
    } else if (c != '0') {
      return true;
    }
  }
  return false;
}

// A box's drop shadow: rows of spaces in the default colours (black).
void shadow(Session& s, int top, int bottom, int col, int width) {
  s.term.set_colour("");
  for (int row = top; row <= bottom; ++row) s.term.say(row, col, spaces(width));
}

void fill(Session& s, int top, int bottom, int col, int width) {
  for (int row = top; row <= bottom; ++row) s.term.say(row, col, spaces(width));
}

// The one menu being run: its items, where they stand and which one is highlighted.
class ItemList {
 public:
  ItemList(Session& s, std::span<std::string> items, int count, int first_row, int col)
      : s_(s),
        items_(items),
        count_(std::clamp(count, 0, std::min(kMaxItems, static_cast<int>(items.size())))),
        first_row_(first_row),
        col_(col) {}

  // Numbers each item that has no number yet and says it in the standard colour.
  void show() {
    for (int n = 1; n <= count_; ++n) {
      std::string& item = item_at(n);
      if (!has_number(item)) item = std::to_string(n) + ". " + item;
      s_.term.say(row_of(n), col_, item);
    }
  }

  // The highlight is a GET on the item's variable, dropped at once: the forms layer has
  // already shown it in the unselected colour, and that display stays.
  void highlight(int n) {
    if (n < 1 || n > count_) return;
    highlighted_ = n;
    s_.term.get(row_of(n), col_, std::make_unique<TextVar>(item_at(n)));
    s_.term.clear_gets();
  }

  // Waits for keys until one chooses an item and leaves its number in `result`.
  void run(int& result, bool escape_key) {
    while (result == 0) {
      int key = key::kNone;
      while (key == key::kNone) key = s_.term.inkey(true);
      if (key == key::kDown || key == key::kUp) {
        if (count_ == 0) continue;
        s_.term.say(row_of(highlighted_), col_, item_at(highlighted_));
        int next = highlighted_ + (key == key::kDown ? 1 : -1);
        if (next > count_) next = 1;
        if (next < 1) next = count_;
        highlight(next);
      } else if (key >= '1' && key <= '0' + count_) {
        result = key - '0';
      } else if (key == key::kEnter && count_ > 0) {
        result = highlighted_;
      } else if (escape_key && key == key::kEsc) {
        result = kEscapeItem;
      }
    }
  }

 private:
  std::string& item_at(int n) { return items_[static_cast<std::size_t>(n - 1)]; }
  int row_of(int n) const { return first_row_ + n; }

  Session& s_;
  std::span<std::string> items_;
  int count_;
  int first_row_;
  int col_;
  int highlighted_ = 1;
};

// Cursor on, default colours, blank screen, no pending GET.
void leave(Session& s) {
  s.term.set_cursor(true);
  s.term.set_colour("");
  s.term.clear();
}

// "Saturday, December 10, 1994": day and year cut from the date's text form.
std::string date_line(Session& s) {
  const Date today = s.term.time().now().date;
  const std::string text = date_text(today, s.term.century());
  const std::string day = text.size() > 3 ? text.substr(3, 2) : std::string();
  const std::string year = text.size() > 6 ? text.substr(6, 4) : std::string();
  std::string line(day_name(today));
  line += ", ";
  line += month_name(today);
  line += " " + day + ", " + year;
  return line;
}

void sub_menu(Session& s, const SubMenuLayout& at, int count, std::string_view title,
              std::span<std::string> items, int& result) {
  Terminal& t = s.term;
  t.set_cursor(false);
  t.set_colour("");
  t.clear();

  t.set_colour("W+/BG");
  t.box(2, at.panel_left, 22, at.panel_right, BoxStyle::kDouble);
  fill(s, 3, 21, at.panel_left + 1, at.panel_right - at.panel_left - 1);

  shadow(s, 5, 7, 28, 28);
  t.set_colour("W+/RB");
  t.box(4, 26, 6, 53, BoxStyle::kSingle);
  t.set_colour("GR+/RB");
  t.say(5, 27, spaces(26));
  t.say(5, 28, title);

  shadow(s, 10, 20, at.shadow_col, at.shadow_width);
  t.set_colour("W+/G,N/W");
  t.box(9, at.box_left, 19, at.box_right, BoxStyle::kSingle);
  fill(s, 10, 18, at.box_left + 1, at.box_right - at.box_left - 1);

  ItemList list(s, items, count, 9, at.item_col);
  list.show();
  list.highlight(1);
  result = 0;
  list.run(result, true);
  leave(s);
}

}  // namespace

void MENU_1(Session& s, int OPNO, std::string_view MENUTITLE, std::span<std::string> OPT,
            int& CHOICE) {
  Terminal& t = s.term;
  t.set_cursor(false);
  t.set_colour("W+/B,N/W");
  t.clear();
  t.box(0, 0, 24, 79, BoxStyle::kDouble);

  shadow(s, 2, 4, 14, 55);
  t.set_colour("GR+/R");
  t.box(1, 12, 3, 66, BoxStyle::kSingle);
  t.set_colour("W+/R");
  t.say(2, 13, spaces(53));
  t.say(2, 20, MENUTITLE);

  shadow(s, 7, 17, 28, 25);
  t.set_colour("W+/GR,N/W");
  t.box(6, 26, 16, 50, BoxStyle::kSingle);
  fill(s, 7, 15, 27, 23);

  ItemList list(s, OPT, OPNO, 6, 28);
  list.show();
  list.highlight(1);
  CHOICE = 0;

  shadow(s, 20, 23, 24, 33);
  t.set_colour("W+/RB");
  t.box(19, 22, 22, 54, BoxStyle::kSingle);
  fill(s, 20, 21, 23, 31);
  t.set_colour("GR+/RB");
  t.say(20, 24, date_line(s));

  CLOCK(s, 1, kClockRow, kClockCol, kClockAttr);

  t.set_colour("W+/GR,N/W");
  list.run(CHOICE, false);
  leave(s);
}

void MENU_2(Session& s, int OPNO_2, std::string_view MENUTITLE_, std::span<std::string> OPT_2,
            int& PICK) {
  sub_menu(s, kNarrow, OPNO_2, MENUTITLE_, OPT_2, PICK);
}

void MENU_3(Session& s, int OPNO_3, std::string_view MENUTITLE_, std::span<std::string> OPT_3,
            int& PICK) {
  sub_menu(s, kWide, OPNO_3, MENUTITLE_, OPT_3, PICK);
}

}  // namespace kd
