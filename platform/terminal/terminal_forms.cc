#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/terminal/pending_get.h"
#include "platform/terminal/terminal.h"

// GETs and the read that edits them.
namespace kd {
namespace {

using Rule = GetRule;

constexpr std::string_view kEmptyDateLong = "  /  /    ";
constexpr std::string_view kEmptyDateShort = "  /  /  ";

bool is_x_run(std::string_view picture) {
  return !picture.empty() && picture.find_first_not_of('X') == std::string_view::npos;
}

std::string fit(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string shown_date(const Date& d, bool century) {
  if (d.empty()) return std::string(century ? kEmptyDateLong : kEmptyDateShort);
  return date_text(d, century);
}

// The character that typing `k` puts into a GET of this rule; 0 when it is refused.
char accepted(Rule rule, int k) {
  if (!key::is_printable(k)) return 0;
  const char c = static_cast<char>(k);
  switch (rule) {
    case Rule::kAny:
      return c;
    case Rule::kYesNo:
      if (c == 'y' || c == 'Y') return 'Y';
      if (c == 'n' || c == 'N') return 'N';
      return 0;
    case Rule::kDate:
      return (c == ' ' || (c >= '0' && c <= '9')) ? c : 0;
  }
  return 0;
}

}  // namespace

void Terminal::get(int row, int col, std::unique_ptr<GetTarget> target, std::string_view picture,
                   int room) {
  if (!target) throw std::invalid_argument("get: no target");
  PendingGet g{row, col, nullptr, Rule::kAny, century_, GetEditor(""), 0, 0};
  if (target->kind() == GetTarget::Kind::kDate) {
    g.rule = Rule::kDate;
    g.editor = GetEditor(shown_date(target->date(), century_), {2, 5});
  } else {
    std::size_t width = 0;
    if (picture.empty()) {
      width = static_cast<std::size_t>(std::max(target->width(), 0));
    } else if (is_x_run(picture)) {
      width = picture.size();
    } else if (picture == "Y") {
      g.rule = Rule::kYesNo;
      width = 1;
    } else {
      throw std::invalid_argument("get: picture not known: " + std::string(picture));
    }
    g.editor = GetEditor(fit(target->text(), width));
  }
  g.target = std::move(target);
  g.room = g.editor.text().size();
  if (room > 0) g.room = std::min(g.room, static_cast<std::size_t>(room));
  show_get(g, colours_.unselected);
  screen_.set_cursor(row, col + static_cast<int>(g.room));
  gets_.push_back(std::move(g));
}

void Terminal::say_get(int row, int col, std::string_view text, std::unique_ptr<GetTarget> target,
                       std::string_view picture) {
  say(row, col, text);
  get(row, col + static_cast<int>(text.size()) + 1, std::move(target), picture);
}

void Terminal::clear_gets() { gets_.clear(); }

void Terminal::show_get(const PendingGet& g, std::uint8_t attr) {
  screen_.put_text(g.row, g.col, std::string_view(g.editor.text()).substr(g.first, g.room), attr);
}

// Scrolls the GET's shown part so that the cursor's position is in it.
void Terminal::follow_cursor(PendingGet& g) {
  const auto at = static_cast<std::size_t>(g.editor.column());
  if (at < g.first) g.first = at;
  if (g.room > 0 && at >= g.first + g.room) g.first = at - g.room + 1;
}

bool Terminal::settle(PendingGet& g, std::string_view entry) {
  const std::string& now = g.editor.text();
  if (g.rule == Rule::kDate) {
    Date d;
    if (!parse_date_text(now, g.century, d)) {
      g.editor.home();
      return false;
    }
    if (now != entry) {
      // A two-digit year means 19 and those digits when it is typed; a year the user
      // left as it was keeps its century, so that changing the day of a date in 2005
      // does not move it to 1905.
      const Date before = g.target->date();
      if (!g.century && !d.empty() && !before.empty() && now.size() >= 8 && entry.size() >= 8 &&
          now.substr(6, 2) == entry.substr(6, 2)) {
        d.year = before.year / 100 * 100 + d.year % 100;
        if (!is_valid_date(d.year, d.month, d.day)) {
          g.editor.home();
          return false;
        }
      }
      g.target->store_date(d);
      g.editor.reset(shown_date(d, g.century));
    }
    return true;
  }
  if (now != entry) {
    // Positions of a longer target beyond the GET's width keep what they hold.
    const std::string whole = g.target->text();
    g.target->store_text(whole.size() > now.size() ? now + whole.substr(now.size()) : now);
  }
  return true;
}

int Terminal::read() {
  if (gets_.empty()) return key::kNone;
  for (const PendingGet& g : gets_) show_get(g, colours_.unselected);

  std::size_t cur = 0;
  std::string entry;
  auto enter = [&](std::size_t i) {
    cur = i;
    entry = gets_[cur].editor.text();
    gets_[cur].editor.home();
  };
  // The GET the cursor leaves shows its beginning again.
  auto leave = [&](PendingGet& g) {
    g.first = 0;
    show_get(g, colours_.unselected);
  };
  // Leaves the current GET for GET `i`; false when the current GET keeps the cursor.
  auto move_to = [&](std::size_t i) {
    if (!settle(gets_[cur], entry)) return false;
    leave(gets_[cur]);
    enter(i);
    return true;
  };
  auto finish = [&](int k) {
    leave(gets_[cur]);
    gets_.clear();
    last_key_ = k;
    return k;
  };
  const std::size_t last = gets_.size() - 1;

  enter(0);
  for (;;) {
    PendingGet& g = gets_[cur];
    follow_cursor(g);
    show_get(g, colours_.enhanced);
    screen_.set_cursor(g.row, g.col + g.editor.column() - static_cast<int>(g.first));
    int k = key::kNone;
    try {
      k = wait_for_key();
    } catch (const TerminalGone&) {
      // The ending keeps what was typed: the GET under the cursor is stored as leaving it
      // would store it (a date that is not valid stays unstored), then the ending goes on.
      settle(g, entry);
      gets_.clear();
      throw;
    }
    last_key_ = k;
    GetEditor& ed = g.editor;
    switch (k) {
      case key::kEsc:
        ed.reset(entry);
        return finish(k);
      case key::kCtrlU:
        ed.reset(entry);
        break;
      case key::kEnter:
        if (cur < last) {
          move_to(cur + 1);
        } else if (settle(g, entry)) {
          return finish(k);
        }
        break;
      case key::kDown:
        if (cur < last) move_to(cur + 1);
        break;
      case key::kUp:
        if (cur > 0) move_to(cur - 1);
        break;
      case key::kCtrlHome:
        if (cur > 0) move_to(0);
        break;
      case key::kPgDn:
      case key::kPgUp:
      case key::kCtrlW:
        if (settle(g, entry)) return finish(k);
        break;
      case key::kIns:
        insert_mode_ = !insert_mode_;
        break;
      case key::kLeft:
        ed.left();
        break;
      case key::kRight:
        ed.right();
        break;
      case key::kHome:
        ed.home();
        break;
      case key::kEnd:
        ed.end();
        break;
      case key::kCtrlLeft:
        ed.word_left();
        break;
      case key::kCtrlRight:
        ed.word_right();
        break;
      case key::kBackspace:
        ed.backspace();
        break;
      case key::kDel:
        ed.del();
        break;
      case key::kCtrlT:
        ed.delete_word_right();
        break;
      case key::kCtrlY:
        ed.clear_to_end();
        break;
      default: {
        const char c = accepted(g.rule, k);
        if (c == 0 || !ed.has_positions()) break;
        if (ed.type(c, insert_mode_)) {
          // The GET is full: as Enter.
          if (cur < last) {
            move_to(cur + 1);
          } else if (settle(g, entry)) {
            return finish(k);
          }
        }
        break;
      }
    }
  }
}

}  // namespace kd
