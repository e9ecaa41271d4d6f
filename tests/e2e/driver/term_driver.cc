// The end-to-end tests' program for the real terminal: it shows test pictures through the
// curses back end and reports the key codes it reads, so that a test running it in tmux
// can read both back.
//
//   kd_term_driver MODE [STATUS_FILE]
//     glyphs    all 256 glyphs (rows 0-15, columns 0-15, byte = row * 16 + column, a "|"
//               after each row), the 16 x 8 colour pairs (row = background 0-7, column
//               20 + foreground 0-15, the foreground's hex digit) and blinking cells (row 9,
//               columns 20-27, "*" bright white on background 0-7); ends on a key
//     keys      row 1 shows "#N=CODE" for the Nth key read, until the terminal goes away
//     esc       the same with the time from the key's first byte to its code, "ms=T"
//     picture   a double frame round the whole screen; ends on a key
//     farewell  ends on a key with the farewell line at row 1, then stays until a
//               second key (at most 10 s) so that the screen it left can be read
//   Every mode shows "READY" once it waits. STATUS_FILE gets one line when the program
//   ends, after the terminal has been given back:
//     "end=key CODE|gone WHY cpu_ms=N restored=1|0|-"
//   restored: whether standard input is back in line mode with echo ("-": no terminal).
//   A terminal that cannot be used: its message on standard error, exit status 2.

#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/terminal/backend.h"
#include "platform/terminal/curses_backend.h"
#include "platform/terminal/screen_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kNormal = 0x07;

void draw_glyphs(kd::ScreenBuffer& s) {
  for (int b = 0; b < 256; ++b) s.put(b / 16, b % 16, static_cast<std::uint8_t>(b), kNormal);
  for (int r = 0; r < 16; ++r) s.put(r, 16, '|', kNormal);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      s.put(bg, 20 + fg, static_cast<std::uint8_t>("0123456789ABCDEF"[fg]),
            static_cast<std::uint8_t>(bg << 4 | fg));
    }
    s.put(9, 20 + bg, '*', static_cast<std::uint8_t>(0x80 | bg << 4 | 0x0F));
  }
  s.put_text(24, 0, "READY glyphs", kNormal);
  s.set_cursor_visible(false);
}

void draw_picture(kd::ScreenBuffer& s) {
  constexpr std::uint8_t kAttr = 0x1F;
  s.fill(' ', kAttr);
  for (int c = 1; c < kd::kCols - 1; ++c) {
    s.put(0, c, 205, kAttr);
    s.put(kd::kRows - 1, c, 205, kAttr);
  }
  for (int r = 1; r < kd::kRows - 1; ++r) {
    s.put(r, 0, 186, kAttr);
    s.put(r, kd::kCols - 1, 186, kAttr);
  }
  s.put(0, 0, 201, kAttr);
  s.put(0, kd::kCols - 1, 187, kAttr);
  s.put(kd::kRows - 1, kd::kCols - 1, 188, kAttr);
  s.put(kd::kRows - 1, 0, 200, kAttr);
  s.put_text(12, 30, "PICTURE READY", kAttr);
  s.set_cursor(12, 43);
  s.set_cursor_visible(true);
}

void show_key(kd::ScreenBuffer& s, int n, int code, const std::string& extra) {
  std::string line = "#" + std::to_string(n) + "=" + std::to_string(code) + extra;
  line.resize(40, ' ');
  s.put_text(1, 0, line, kNormal);
  s.set_cursor(1, 0);
}

// Reads keys until the terminal goes away; with `timed`, measures each key from the
// moment its first byte can be read.
[[noreturn]] void echo_keys(kd::CursesTerminal& term, kd::ScreenBuffer& s, bool timed) {
  s.put_text(0, 0, timed ? "READY esc" : "READY keys", kNormal);
  term.present(s);
  for (int n = 1;;) {
    auto start = Clock::now();
    int code = 0;
    if (timed) {
      // From the moment the first byte can be read; keys the back end holds already
      // come at once.
      pollfd in{0, POLLIN, 0};
      const bool arrived = ::poll(&in, 1, 250) > 0;
      start = Clock::now();
      code = term.wait_key(std::chrono::milliseconds(arrived ? 250 : 0));
    } else {
      code = term.wait_key(std::chrono::milliseconds(-1));
    }
    if (code == 0) continue;
    std::string extra;
    if (timed) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::array<char, 32> text{};
      std::snprintf(text.data(), text.size(), " ms=%.1f", ms);
      extra = text.data();
    }
    show_key(s, n++, code, extra);
    term.present(s);
  }
}

long cpu_ms() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000L +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000L;
}

const char* restored() {
  termios t{};
  if (::tcgetattr(0, &t) != 0) return "-";
  return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0 ? "1" : "0";
}

void write_status(const std::string& path, const std::string& end) {
  if (path.empty()) return;
  const std::string line =
      "end=" + end + " cpu_ms=" + std::to_string(cpu_ms()) + " restored=" + restored() + "\n";
  const std::string part = path + ".part";
  if (FILE* f = std::fopen(part.c_str(), "w")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
    std::filesystem::rename(part, path);
  }
}

}  // namespace

// Under the leak checker: curses keeps a block when it refuses a terminal type, and frees
// nothing it keeps for the process's life. Those are not ours to report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libtinfo.so\nleak:libncursesw.so\n";
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kd_term_driver glyphs|keys|esc|picture|farewell [STATUS]\n");
    return 64;
  }
  const std::string mode = argv[1];
  const std::string status = argc > 2 ? argv[2] : "";
  std::string error;
  auto term = kd::CursesTerminal::open(error);
  if (!term) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  kd::ScreenBuffer screen;
  screen.fill(' ', kNormal);
  std::string end;
  try {
    if (mode == "keys" || mode == "esc") echo_keys(*term, screen, mode == "esc");
    if (mode == "glyphs") {
      draw_glyphs(screen);
    } else if (mode == "picture") {
      draw_picture(screen);
    } else {
      screen.put_text(0, 0, "READY " + mode, kNormal);
    }
    term->present(screen);
    end = "key " + std::to_string(term->wait_key(std::chrono::milliseconds(-1)));
    if (mode == "farewell") term->finish_with_line(1, "Thanks For Using Kardolin!", 0x0A);
  } catch (const kd::TerminalGone& gone) {
    end = std::string("gone ") + gone.why;
  }
  term.reset();
  write_status(status, end);
  if (mode == "farewell") {
    pollfd in{0, POLLIN, 0};
    ::poll(&in, 1, 10000);
  }
  return 0;
}
