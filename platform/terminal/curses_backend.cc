// The one file of the project that talks to curses: opening and restoring the terminal,
// painting the screen buffer, and the wait for a key. The signals it holds back while it
// is open (terminal_signals.h) and the key sequences it teaches curses (key_sequences.h)
// are tables of their own.

#define NCURSES_WIDECHAR 1

#include "platform/terminal/curses_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/key_sequences.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/terminal_signals.h"

#include <curses.h>

namespace kd {
namespace {

// Esc alone is told from the start of a key's escape sequence by this pause.
constexpr int kEscDelayMs = 25;

// Codes for the key sequences we teach curses ourselves (key_sequences.h), far above its
// own key codes and below the 16-bit limit of its key table.
constexpr int kOwnKeyCodeBase = 0x2000;

// PC colour number -> curses colour number (the two orders differ).
constexpr std::array<short, 8> kPcToCurses = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                              COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};

bool usable_string(const char* s) { return s != nullptr && s != reinterpret_cast<char*>(-1); }

bool codeset_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Splits `text` at blanks into lines of at most `width` characters.
std::vector<std::string> wrap(std::string_view text, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> out;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    pos = end + 1;
    while (word.size() > w) {  // a word longer than the line is cut
      if (!line.empty()) out.push_back(std::exchange(line, {}));
      out.emplace_back(word.substr(0, w));
      word.remove_prefix(w);
    }
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > w) out.push_back(std::exchange(line, {}));
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// Writes all of `bytes` to `fd`, giving up on an error other than an interruption.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The PC colours of `attr` as plain SGR parameters: bright foregrounds as the terminal's
// bright colours (90-97), blink as 5.
std::string sgr_of(std::uint8_t attr) {
  static constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0";
  if (attr & 0x80) sgr += ";5";
  sgr += ';' + std::to_string((fg >= 8 ? 90 : 30) + kPcToAnsi[static_cast<std::size_t>(fg & 7)]);
  sgr += ';' + std::to_string(40 + kPcToAnsi[static_cast<std::size_t>(bg)]);
  sgr += 'm';
  return sgr;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File open_file(int fd, const char* mode) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return nullptr;
  File f(::fdopen(copy, mode));
  if (!f) ::close(copy);
  return f;
}

}  // namespace

std::string too_small_notice(int columns, int rows) {
  return "Kardolin needs a terminal of at least " + std::to_string(kCols) + " columns and " +
         std::to_string(kRows) + " rows; this one has " + std::to_string(columns) + " x " +
         std::to_string(rows) + ".";
}

struct CursesTerminal::Impl {
  // Sixteen: the terminal's bright colours, one pair per combination. Eight: bold for
  // bright; EightShort: the same on terminals with one pair too few (64 with pair 0 fixed).
  enum class ColourMode { kNone, kEightShort, kEight, kSixteen };

  CursesOptions options;
  File in_file;
  File out_file;
  SCREEN* screen = nullptr;

  TerminalSignals signals;

  const char* gone_why = nullptr;  // set once the terminal has gone away
  int cols = 0;
  int lines = 0;
  bool too_small = false;

  ColourMode colour_mode = ColourMode::kNone;
  std::array<bool, 129> pair_ready{};

  ScreenBuffer shown;  // what the terminal shows, valid when shown_valid
  bool shown_valid = false;
  int shown_cursor_state = -1;  // the last curs_set value, -1 unknown
  ScreenBuffer wanted;          // the last presented buffer
  bool have_wanted = false;

  std::unordered_map<int, int> own_keys;  // curses code -> key code

  ~Impl() { close(); }

  bool active() const { return screen != nullptr; }

  // --- opening and closing

  bool start(std::string& error);
  void close();
  void teach_keys();

  // --- screen

  std::pair<attr_t, short> colours_of(std::uint8_t attr);
  cchar_t cell_glyph(const Cell& cell);
  void paint(const ScreenBuffer& screen_buffer);
  void show_notice();
  void check_size();

  // --- keys

  int map_function_key(wint_t code) const;
  int read_pending();
  void drain_signals();
  [[noreturn]] void go_away(const char* why);
};

bool CursesTerminal::Impl::start(std::string& error) {
  if (!::isatty(options.in_fd) || !::isatty(options.out_fd)) {
    error = "Kardolin needs a terminal: its standard input and output must both be one.";
    return false;
  }
  std::string term = options.term;
  if (term.empty()) {
    const char* env = std::getenv("TERM");
    term = env != nullptr ? env : "";
  }
  if (term.empty()) {
    error = "Kardolin needs to know the terminal type: TERM is not set.";
    return false;
  }
  // The screen shows code page 437 as Unicode glyphs and reads typed characters as
  // Unicode, so the character type must be UTF-8. Only LC_CTYPE: numbers and dates keep
  // the C conventions that the tables are written with.
  if (std::setlocale(LC_CTYPE, "") == nullptr || !codeset_is_utf8()) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr || !codeset_is_utf8()) {
      error = "Kardolin needs a UTF-8 character set, and this system has no C.UTF-8 locale.";
      return false;
    }
  }
  in_file = open_file(options.in_fd, "r");
  out_file = open_file(options.out_fd, "w");
  if (!in_file || !out_file) {
    error = std::string("Kardolin cannot use the terminal: ") + std::strerror(errno);
    return false;
  }

  // Before newterm(), which installs handlers of its own.
  signals.take(options.take_signals);
  // The size comes from the terminal itself, not from LINES and COLUMNS left behind in
  // the environment.
  use_tioctl(TRUE);
  screen = newterm(term.c_str(), out_file.get(), in_file.get());
  if (screen == nullptr) {
    signals.give_back();
    error = "Kardolin cannot run on the terminal type \"" + term +
            "\": it is unknown here or cannot place the cursor.";
    return false;
  }
  if (!usable_string(tigetstr("cup"))) {
    // Nothing has been drawn yet: the screen is let go with the terminal modes as they
    // were, without the sequences of leaving full-screen mode.
    reset_shell_mode();
    delscreen(screen);
    screen = nullptr;
    close();
    error =
        "Kardolin cannot run on the terminal type \"" + term + "\": it cannot place the cursor.";
    return false;
  }
  // Raw: Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q and Ctrl-V reach us as keys.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);  // waits happen in poll(), never inside curses
  set_escdelay(kEscDelayMs);
  if (has_colors() && start_color() == OK) {
    // Pair 0 (never used for a cell: every cell names its pair, black included) is the
    // terminal's own default, which curses returns to after every update; the return
    // then costs a few bytes instead of two colour settings.
    use_default_colors();
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      colour_mode = ColourMode::kSixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS > 64) {
      colour_mode = ColourMode::kEight;
    } else if (COLORS >= 8 && COLOR_PAIRS == 64) {
      colour_mode = ColourMode::kEightShort;
    }
  }
  teach_keys();
  check_size();
  return true;
}

void CursesTerminal::Impl::close() {
  if (screen != nullptr) {
    curs_set(1);
    endwin();
    delscreen(screen);
    screen = nullptr;
  }
  signals.give_back();
  in_file.reset();
  out_file.reset();
  if (gone_why == nullptr) gone_why = "terminal closed";
}

void CursesTerminal::Impl::teach_keys() {
  int next_code = kOwnKeyCodeBase;
  for (const KeySequences& k : key_sequences()) {
    if (k.capability != nullptr) {
      const char* seq = tigetstr(k.capability);
      if (usable_string(seq)) {
        const int code = key_defined(seq);
        if (code > 0) own_keys.emplace(code, k.code);
      }
    }
    for (const char* seq : k.sequences) {
      if (seq == nullptr || key_defined(seq) != 0) continue;  // known already, or a prefix of a key
      if (define_key(seq, next_code) == OK) own_keys.emplace(next_code++, k.code);
    }
  }
}

// --- screen

std::pair<attr_t, short> CursesTerminal::Impl::colours_of(std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  attr_t a = (attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
  int pair = 0;
  switch (colour_mode) {
    case ColourMode::kSixteen:
      pair = 1 + bg * 16 + fg;
      if (!pair_ready[static_cast<std::size_t>(pair)]) {
        init_pair(static_cast<short>(pair),
                  static_cast<short>(kPcToCurses[static_cast<std::size_t>(fg & 7)] + (fg & 8)),
                  kPcToCurses[static_cast<std::size_t>(bg)]);
      }
      break;
    case ColourMode::kEight:
    case ColourMode::kEightShort: {
      int f = fg & 7;
      int b = bg;
      int index = b * 8 + f;
      if (colour_mode == ColourMode::kEightShort) {
        // 63 pairs for 64 combinations: cyan on brown is drawn as brown on cyan reversed.
        constexpr int kSwapped = 6 * 8 + 3;
        if (index == kSwapped) {
          std::swap(f, b);
          index = b * 8 + f;
          a |= A_REVERSE;
        }
        if (index > kSwapped) --index;
      }
      pair = 1 + index;
      if (!pair_ready[static_cast<std::size_t>(pair)]) {
        init_pair(static_cast<short>(pair), kPcToCurses[static_cast<std::size_t>(f)],
                  kPcToCurses[static_cast<std::size_t>(b)]);
      }
      if (fg & 8) a |= A_BOLD;
      break;
    }
    case ColourMode::kNone:
      if (bg != 0) a |= A_REVERSE;
      if (fg & 8) a |= A_BOLD;
      break;
  }
  pair_ready[static_cast<std::size_t>(pair)] = true;
  return {a, static_cast<short>(pair)};
}

cchar_t CursesTerminal::Impl::cell_glyph(const Cell& cell) {
  // Every byte goes out as its glyph, so no byte of a field can reach the terminal as a
  // control character or the start of an escape sequence.
  const std::array<wchar_t, 2> text = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
  const auto [a, pair] = colours_of(cell.attr);
  cchar_t glyph{};
  setcchar(&glyph, text.data(), a, pair, nullptr);
  return glyph;
}

void CursesTerminal::Impl::paint(const ScreenBuffer& screen_buffer) {
  bool changed = false;
  std::array<cchar_t, kCols> run{};
  for (int r = 0; r < kRows; ++r) {
    int c = 0;
    while (c < kCols) {
      if (shown_valid && screen_buffer.at(r, c) == shown.at(r, c)) {
        ++c;
        continue;
      }
      const int start = c;
      int n = 0;
      while (c < kCols && (!shown_valid || !(screen_buffer.at(r, c) == shown.at(r, c)))) {
        run[static_cast<std::size_t>(n++)] = cell_glyph(screen_buffer.at(r, c));
        ++c;
      }
      mvwadd_wchnstr(stdscr, r, start, run.data(), n);
      changed = true;
    }
  }
  const bool visible = screen_buffer.cursor_visible();
  const bool cursor_moved = !shown_valid || screen_buffer.cursor_row() != shown.cursor_row() ||
                            screen_buffer.cursor_col() != shown.cursor_col();
  const int cursor_state = visible ? 1 : 0;
  if (!visible && shown_cursor_state != 0) {
    curs_set(0);
    shown_cursor_state = 0;
  }
  // A hidden cursor is left wherever the output stops, which saves moving it back.
  leaveok(stdscr, visible ? FALSE : TRUE);
  if (visible && (cursor_moved || shown_cursor_state != cursor_state)) changed = true;
  wmove(stdscr, std::clamp(screen_buffer.cursor_row(), 0, kRows - 1),
        std::clamp(screen_buffer.cursor_col(), 0, kCols - 1));
  if (changed) {
    wnoutrefresh(stdscr);
    doupdate();
  }
  if (visible && shown_cursor_state != 1) {
    curs_set(1);
    shown_cursor_state = 1;
  }
  shown = screen_buffer;
  shown_valid = true;
}

void CursesTerminal::Impl::show_notice() {
  werase(stdscr);
  const std::vector<std::string> text = wrap(too_small_notice(cols, lines), cols - 1);
  const int top = std::max(0, (lines - static_cast<int>(text.size())) / 2);
  for (std::size_t i = 0; i < text.size() && top + static_cast<int>(i) < lines; ++i) {
    const int left = std::max(0, (cols - static_cast<int>(text[i].size())) / 2);
    mvwaddnstr(stdscr, top + static_cast<int>(i), left, text[i].c_str(), cols - left);
  }
  curs_set(0);
  shown_cursor_state = 0;
  leaveok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesTerminal::Impl::check_size() {
  winsize ws{};
  if (::ioctl(options.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    if (ws.ws_col != COLS || ws.ws_row != LINES) resize_term(ws.ws_row, ws.ws_col);
  }
  cols = COLS;
  lines = LINES;
  too_small = cols < kCols || lines < kRows;
  // Whatever the terminal kept across the change, everything is drawn afresh.
  clearok(curscr, TRUE);
  shown_valid = false;
  if (too_small) {
    show_notice();
    return;
  }
  werase(stdscr);
  if (have_wanted) {
    paint(wanted);
  } else {
    wnoutrefresh(stdscr);
    doupdate();
  }
}

// --- keys

int CursesTerminal::Impl::map_function_key(wint_t code) const {
  switch (code) {
    case KEY_UP:
      return key::kUp;
    case KEY_DOWN:
      return key::kDown;
    case KEY_LEFT:
      return key::kLeft;
    case KEY_RIGHT:
      return key::kRight;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:
      return key::kHome;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      return key::kEnd;
    case KEY_PPAGE:
    case KEY_A3:
      return key::kPgUp;
    case KEY_NPAGE:
    case KEY_C3:
      return key::kPgDn;
    case KEY_IC:
      return key::kIns;
    case KEY_DC:
      return key::kDel;
    case KEY_BACKSPACE:
      return key::kBackspace;
    case KEY_ENTER:
      return key::kEnter;
    case KEY_F(1):
      return key::kF1;
    default:
      break;
  }
  if (code >= KEY_F(2) && code <= KEY_F(10)) return -static_cast<int>(code - KEY_F(1));
  const auto it = own_keys.find(static_cast<int>(code));
  return it != own_keys.end() ? it->second : key::kNone;
}

// The next key curses has or can read without waiting; keys outside the table are
// skipped. kNone when nothing is pending.
int CursesTerminal::Impl::read_pending() {
  for (;;) {
    wint_t ch = 0;
    const int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) return key::kNone;
    const int code =
        rc == KEY_CODE_YES ? map_function_key(ch) : key_of_character(static_cast<char32_t>(ch));
    if (code != key::kNone) return code;
  }
}

void CursesTerminal::Impl::drain_signals() {
  const SignalNews news = signals.read();
  if (news.gone != nullptr) go_away(news.gone);
  if (news.resized) check_size();
}

void CursesTerminal::Impl::go_away(const char* why) {
  close();
  gone_why = why;
  throw TerminalGone{why};
}

// --- the class

CursesTerminal::CursesTerminal(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CursesTerminal::~CursesTerminal() = default;

std::unique_ptr<CursesTerminal> CursesTerminal::open(const CursesOptions& options,
                                                     std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  if (!impl->start(error)) return nullptr;
  return std::make_unique<CursesTerminal>(Key{}, std::move(impl));
}

void CursesTerminal::present(const ScreenBuffer& screen) {
  Impl& m = *impl_;
  if (!m.active()) return;
  m.wanted = screen;
  m.have_wanted = true;
  if (!m.too_small) m.paint(screen);
}

int CursesTerminal::wait_key(std::chrono::milliseconds timeout) {
  Impl& m = *impl_;
  if (!m.active()) throw TerminalGone{m.gone_why};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    m.drain_signals();
    const int code = m.read_pending();
    if (code != key::kNone) {
      if (!m.too_small) return code;
      continue;  // the notice is up: keys are dropped
    }
    int wait_ms = -1;
    if (timeout.count() >= 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return key::kNone;
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }
    const int signal_fd = m.signals.fd();
    std::array<pollfd, 2> fds = {{{m.options.in_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}}};
    const int n = ::poll(fds.data(), signal_fd >= 0 ? 2 : 1, wait_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      m.go_away("input error");
    }
    const short in = fds[0].revents;
    if ((in & (POLLHUP | POLLERR | POLLNVAL)) != 0) m.go_away("end of input");
    if ((in & POLLIN) != 0) {
      // Readable with nothing to read is the end of input.
      int available = 0;
      if (::ioctl(m.options.in_fd, FIONREAD, &available) == 0 && available == 0) {
        m.go_away("end of input");
      }
    }
  }
}

void CursesTerminal::finish_with_line(int row, std::string_view text, std::uint8_t attr) {
  const int fd = impl_->options.out_fd;
  const bool was_active = impl_->active();
  close();
  if (!was_active) return;
  std::string out = "\x1b[H\x1b[2J";
  out += "\x1b[" + std::to_string(row + 1) + ";1H";
  out += sgr_of(attr);
  out += cp437_to_utf8(text);
  out += "\x1b[0m\r\n";
  write_all(fd, out);
}

void CursesTerminal::close() { impl_->close(); }

int CursesTerminal::columns() const { return impl_->cols; }
int CursesTerminal::rows() const { return impl_->lines; }

}  // namespace kd
