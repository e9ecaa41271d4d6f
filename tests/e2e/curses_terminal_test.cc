// The curses back end on a real terminal: kd_term_driver runs in tmux, the tests type at
// it with send-keys and read the pane back.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/terminal/cp437.h"
#include "testing/e2e_fixture.h"

extern char** environ;

namespace kd {
namespace {

using std::chrono::milliseconds;
using testing::PaneCell;
using testing::TmuxOptions;
using testing::TmuxSession;
using testing::utf8_chars;

constexpr milliseconds kLimit{5000};

// PC colour number -> the terminal colour number that SGR 30-37 / 40-47 use: PC 0 black,
// 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey.
constexpr std::array<int, 8> kPcToSgr = {0, 4, 2, 6, 1, 5, 3, 7};

struct Status {
  std::string end;
  long cpu_ms = -1;
  std::string restored;
};

class CursesTerminalTest : public testing::E2eTest {
 protected:
  std::unique_ptr<TmuxSession> start(const std::string& mode, TmuxOptions options = {}) {
    auto t = std::make_unique<TmuxSession>(
        std::vector<std::string>{KD_TERM_DRIVER, mode, status_path()}, std::move(options));
    return t;
  }

  std::string status_path() const { return (dir_ / "status").string(); }

  // The driver's last words, once it has ended (bounded wait).
  std::optional<Status> wait_status() const {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(status_path());
      std::string line;
      if (in && std::getline(in, line)) {
        std::smatch m;
        static const std::regex kLine("end=(.*) cpu_ms=(\\d+) restored=(\\S+)");
        if (!std::regex_match(line, m, kLine)) return Status{line, -1, ""};
        return Status{m[1], std::stol(m[2]), m[3]};
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    return std::nullopt;
  }
};

// The text of row `r` as one string per column.
std::vector<std::string> row_chars(const TmuxSession& t, int r) {
  return utf8_chars(t.lines().at(static_cast<std::size_t>(r)));
}

// All rows joined with blanks, runs of blanks as one: text that the notice wraps.
std::string flowing_text(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& r : rows) all += r + " ";
  std::string out;
  for (char c : all) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return out;
}

TEST_F(CursesTerminalTest, EveryByteShowsItsCodePage437Glyph) {
  auto t = start("glyphs");
  ASSERT_TRUE(t->wait_for_text("READY glyphs")) << t->dump();
  const std::vector<std::string> rows = t->lines();
  for (int b = 0; b < 256; ++b) {
    const auto chars = utf8_chars(rows.at(static_cast<std::size_t>(b / 16)));
    ASSERT_GT(chars.size(), 16u) << rows[static_cast<std::size_t>(b / 16)];
    std::string expected;
    append_utf8(expected, cp437_to_unicode(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(chars[static_cast<std::size_t>(b % 16)], expected) << "byte " << b;
  }
  // A few glyphs by sight: the frame corners, shades, the PC's pictures.
  EXPECT_EQ(row_chars(*t, 0)[1], "☺");
  EXPECT_EQ(row_chars(*t, 12)[9], "╔");        // 201
  EXPECT_EQ(row_chars(*t, 11)[0], "░");        // 176
  EXPECT_EQ(row_chars(*t, 7)[15], "⌂");        // 127
  EXPECT_EQ(row_chars(*t, 15)[15], "\u00a0");  // 255
  EXPECT_EQ(row_chars(*t, 0)[16], "|");        // nothing shifted: every glyph took one column
  // No byte reached the terminal as a control character.
  for (const std::string& r : rows) {
    for (char c : r) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << r;
  }
}

// The effective colours of a cell: reverse video swaps them.
std::pair<int, int> colours(const PaneCell& c) {
  return c.reverse ? std::pair{c.bg, c.fg} : std::pair{c.fg, c.bg};
}

TEST_F(CursesTerminalTest, SixteenColourTerminalShowsEveryPairInItsSgrColours) {
  auto t = start("glyphs");
  ASSERT_TRUE(t->wait_for_text("READY glyphs")) << t->dump();
  const auto cells = t->cells();
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const PaneCell& c =
          cells.at(static_cast<std::size_t>(bg)).at(static_cast<std::size_t>(20 + fg));
      SCOPED_TRACE("foreground " + std::to_string(fg) + " background " + std::to_string(bg));
      EXPECT_EQ(c.text, std::string(1, "0123456789ABCDEF"[fg]));
      const int expected_fg = kPcToSgr[static_cast<std::size_t>(fg & 7)] + (fg & 8);
      // A black background is painted, never left to the terminal's default.
      EXPECT_EQ(colours(c), (std::pair{expected_fg, kPcToSgr[static_cast<std::size_t>(bg)]}));
      EXPECT_FALSE(c.blink);
    }
  }
  for (int bg = 0; bg < 8; ++bg) {
    const PaneCell& c = cells.at(9).at(static_cast<std::size_t>(20 + bg));
    EXPECT_EQ(c.text, "*");
    EXPECT_TRUE(c.blink) << "background " << bg;
    EXPECT_EQ(colours(c), (std::pair{15, kPcToSgr[static_cast<std::size_t>(bg)]}));
  }
  // The blank cells of the screen are white on black, explicitly.
  EXPECT_EQ(colours(cells.at(20).at(5)), (std::pair{7, 0}));
}

TEST_F(CursesTerminalTest, EightColourTerminalShowsBrightAsBold) {
  TmuxOptions options;
  options.term = "screen";  // 8 colours, 64 pairs
  auto t = start("glyphs", options);
  ASSERT_TRUE(t->wait_for_text("READY glyphs")) << t->dump();
  const auto cells = t->cells();
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const PaneCell& c =
          cells.at(static_cast<std::size_t>(bg)).at(static_cast<std::size_t>(20 + fg));
      SCOPED_TRACE("foreground " + std::to_string(fg) + " background " + std::to_string(bg));
      EXPECT_EQ(colours(c), (std::pair{kPcToSgr[static_cast<std::size_t>(fg & 7)],
                                       kPcToSgr[static_cast<std::size_t>(bg)]}));
      EXPECT_EQ(c.bold, fg >= 8);
    }
  }
}

// Sends one key with `send` and returns the code the driver reports as its `n`th key.
template <typename Send>
std::optional<int> code_of(const TmuxSession& t, int n, Send send) {
  send();
  const std::string prefix = "#" + std::to_string(n) + "=";
  std::optional<int> code;
  t.wait_for(
      [&](const std::vector<std::string>& rows) {
        if (rows.size() < 2 || !rows[1].starts_with(prefix)) return false;
        code = std::stoi(rows[1].substr(prefix.size()));
        return true;
      },
      kLimit);
  return code;
}

struct KeyCase {
  const char* what;
  enum { kName, kText, kBytes } how;
  std::string keys;
  int code;  // 0: refused, no key at all
};

TEST_F(CursesTerminalTest, EveryKeyOfTheTableArrivesAsItsCode) {
  const std::vector<KeyCase> cases = {
      {"Up", KeyCase::kName, "Up", 5},
      {"Down", KeyCase::kName, "Down", 24},
      {"Left", KeyCase::kName, "Left", 19},
      {"Right", KeyCase::kName, "Right", 4},
      {"Home", KeyCase::kName, "Home", 1},
      {"End", KeyCase::kName, "End", 6},
      {"PgUp", KeyCase::kName, "PPage", 18},
      {"PgDn", KeyCase::kName, "NPage", 3},
      {"Ins", KeyCase::kName, "IC", 22},
      {"Del", KeyCase::kName, "DC", 7},
      {"Backspace", KeyCase::kName, "BSpace", 8},
      {"Tab", KeyCase::kName, "Tab", 9},
      {"Enter", KeyCase::kName, "Enter", 13},
      {"Esc", KeyCase::kName, "Escape", 27},
      {"F1", KeyCase::kName, "F1", 28},
      {"F2", KeyCase::kName, "F2", -1},
      {"F3", KeyCase::kName, "F3", -2},
      {"F4", KeyCase::kName, "F4", -3},
      {"F5", KeyCase::kName, "F5", -4},
      {"F6", KeyCase::kName, "F6", -5},
      {"F7", KeyCase::kName, "F7", -6},
      {"F8", KeyCase::kName, "F8", -7},
      {"F9", KeyCase::kName, "F9", -8},
      {"F10", KeyCase::kName, "F10", -9},
      {"Ctrl-Left", KeyCase::kName, "C-Left", 26},
      {"Ctrl-Right", KeyCase::kName, "C-Right", 2},
      {"Ctrl-Home", KeyCase::kName, "C-Home", 29},
      {"Ctrl-End", KeyCase::kName, "C-End", 23},
      {"Ctrl-PgUp", KeyCase::kName, "C-PPage", 31},
      {"Ctrl-PgDn", KeyCase::kName, "C-NPage", 30},
      // Control characters are keys, never signals or flow control.
      {"Ctrl-A", KeyCase::kBytes, "\x01", 1},
      {"Ctrl-C", KeyCase::kBytes, "\x03", 3},
      {"Ctrl-Z", KeyCase::kBytes, "\x1a", 26},
      {"Ctrl-S", KeyCase::kBytes, "\x13", 19},
      {"Ctrl-Q", KeyCase::kBytes, "\x11", 17},
      {"Ctrl-V", KeyCase::kBytes, "\x16", 22},
      {"Ctrl-O", KeyCase::kBytes, "\x0f", 15},
      {"Ctrl-T", KeyCase::kBytes, "\x14", 20},
      {"Ctrl-U", KeyCase::kBytes, "\x15", 21},
      {"Ctrl-W", KeyCase::kBytes, "\x17", 23},
      {"Ctrl-Y", KeyCase::kBytes, "\x19", 25},
      {"Ctrl-\\", KeyCase::kBytes, "\x1c", 28},
      {"DEL byte", KeyCase::kBytes, "\x7f", 8},
      {"Ctrl-H", KeyCase::kBytes, "\x08", 8},
      {"line feed", KeyCase::kBytes, "\x0a", 13},
      {"carriage return", KeyCase::kBytes, "\x0d", 13},
      // Printable characters: ASCII as itself, the rest as its code page 437 byte.
      {"a", KeyCase::kText, "a", 97},
      {"Z", KeyCase::kText, "Z", 90},
      {"space", KeyCase::kText, " ", 32},
      {"tilde", KeyCase::kText, "~", 126},
      {"e acute", KeyCase::kText, "é", 130},
      {"n tilde", KeyCase::kText, "ñ", 164},
      {"light shade", KeyCase::kText, "░", 176},
      {"alpha", KeyCase::kText, "α", 224},
      {"no-break space", KeyCase::kText, "\u00a0", 255},
      // Refused: outside the code page, a picture whose byte is a control code, keys
      // that are not in the table.
      {"euro sign", KeyCase::kText, "€", 0},
      {"smiley", KeyCase::kText, "☺", 0},
      {"house", KeyCase::kText, "⌂", 0},
      {"NUL", KeyCase::kBytes, std::string(1, '\0'), 0},
      {"Ctrl-Up", KeyCase::kName, "C-Up", 0},
      {"F11", KeyCase::kName, "F11", 0},
  };
  auto t = start("keys");
  ASSERT_TRUE(t->wait_for_text("READY keys")) << t->dump();
  int n = 1;
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.what);
    auto send = [&] {
      switch (k.how) {
        case KeyCase::kName:
          t->send_keys({k.keys});
          break;
        case KeyCase::kText:
          t->send_text(k.keys);
          break;
        case KeyCase::kBytes:
          t->send_bytes(k.keys);
          break;
      }
      if (k.code == 0) t->send_text("z");  // what comes next proves nothing came before
    };
    const std::optional<int> code = code_of(*t, n++, send);
    ASSERT_TRUE(code.has_value()) << t->dump();
    EXPECT_EQ(*code, k.code == 0 ? 'z' : k.code);
  }
}

TEST_F(CursesTerminalTest, EscAloneArrivesWithin50Milliseconds) {
  auto t = start("esc");
  ASSERT_TRUE(t->wait_for_text("READY esc")) << t->dump();
  // The driver measures each Esc from its byte to its code. The median of five keeps a
  // moment of a busy machine from deciding; a wrong Esc delay shows in all of them.
  std::vector<double> times;
  for (int n = 1; n <= 5; ++n) {
    t->send_keys({"Escape"});
    const std::string prefix = "#" + std::to_string(n) + "=27 ms=";
    ASSERT_TRUE(t->wait_for_text(prefix)) << t->dump();
    const std::string row = t->lines().at(1);
    times.push_back(std::stod(row.substr(row.find("ms=") + 3)));
    RecordProperty("esc_ms_" + std::to_string(n), std::to_string(times.back()));
  }
  std::sort(times.begin(), times.end());
  EXPECT_LT(times[2], 50.0) << "fastest " << times.front() << " ms, slowest " << times.back()
                            << " ms";
}

TEST_F(CursesTerminalTest, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  TmuxOptions options;
  options.columns = 60;
  options.rows = 20;
  auto t = start("picture", options);
  const std::string notice =
      "Kardolin needs a terminal of at least 80 columns and 25 rows; this one has 60 x 20.";
  ASSERT_TRUE(t->wait_for([&](const auto& rows) {
    return flowing_text(rows).find(notice) != std::string::npos;
  })) << t->dump();
  // Keys meanwhile are dropped: this one would end the driver.
  t->send_text("x");
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_FALSE(t->pane_dead());

  t->resize(80, 25);
  ASSERT_TRUE(t->wait_for_text("PICTURE READY")) << t->dump();
  const std::vector<std::string> rows = t->lines();
  ASSERT_EQ(rows.size(), 25u);
  std::string top = "╔";
  std::string bottom = "╚";
  for (int c = 1; c < 79; ++c) {
    top += "═";
    bottom += "═";
  }
  EXPECT_EQ(rows[0], top + "╗");
  EXPECT_EQ(rows[24], bottom + "╝");
  for (int r = 1; r < 24; ++r) {
    const auto chars = utf8_chars(rows[static_cast<std::size_t>(r)]);
    ASSERT_EQ(chars.size(), 80u) << r;
    EXPECT_EQ(chars[0], "║");
    EXPECT_EQ(chars[79], "║");
  }
  EXPECT_EQ(flowing_text(rows).find("needs a terminal"), std::string::npos);
  EXPECT_EQ(t->cursor_row(), 12);
  EXPECT_EQ(t->cursor_col(), 43);
  EXPECT_TRUE(t->cursor_visible());

  // Too small again, and large again: the notice, then the same picture.
  t->resize(70, 25);
  ASSERT_TRUE(t->wait_for([](const auto& now) {
    return flowing_text(now).find("this one has 70 x 25.") != std::string::npos;
  })) << t->dump();
  t->resize(80, 25);
  ASSERT_TRUE(t->wait_for_text("PICTURE READY")) << t->dump();
  EXPECT_EQ(t->lines().at(24), bottom + "╝");

  t->send_text("q");
  const auto status = wait_status();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->end, "key 113");
}

TEST_F(CursesTerminalTest, FarewellLineStaysOnTheNormalScreen) {
  auto t = start("farewell");
  ASSERT_TRUE(t->wait_for_text("READY farewell")) << t->dump();
  t->send_text("x");
  // The driver stays a while after the farewell so the screen it left can be read.
  const auto status = wait_status();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->end, "key 120");
  EXPECT_EQ(status->restored, "1");
  EXPECT_FALSE(t->alternate_screen());
  const std::vector<std::string> rows = t->lines();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string trimmed = rows[r].substr(0, rows[r].find_last_not_of(' ') + 1);
    EXPECT_EQ(trimmed, r == 1 ? "Thanks For Using Kardolin!" : "") << "row " << r;
  }
  const auto cells = t->cells();
  EXPECT_EQ(colours(cells.at(1).at(0)), (std::pair{10, 0}));  // bright green on black
  EXPECT_EQ(colours(cells.at(1).at(25)), (std::pair{10, 0}));
  EXPECT_EQ(t->cursor_row(), 2);
  EXPECT_EQ(t->cursor_col(), 0);
  EXPECT_TRUE(t->cursor_visible());
  t->send_keys({"Enter"});  // the normal screen reads whole lines again
  EXPECT_TRUE(t->wait_for_exit());
}

struct SignalCase {
  int signal;
  const char* why;
};

TEST_F(CursesTerminalTest, SignalsEndTheWaitInOrderWithTheTerminalRestored) {
  for (const SignalCase& s :
       {SignalCase{SIGHUP, "hang-up"}, SignalCase{SIGTERM, "termination signal"},
        SignalCase{SIGINT, "interrupt signal"}}) {
    SCOPED_TRACE(s.why);
    std::filesystem::remove(status_path());
    auto t = start("keys");
    ASSERT_TRUE(t->wait_for_text("READY keys")) << t->dump();
    // Idle a while first: a wait that spun would show in the processor time.
    std::this_thread::sleep_for(milliseconds(1000));
    ASSERT_EQ(::kill(t->pane_pid(), s.signal), 0);
    const auto status = wait_status();
    ASSERT_TRUE(status.has_value()) << t->dump();
    EXPECT_EQ(status->end, std::string("gone ") + s.why);
    EXPECT_EQ(status->restored, "1");
    EXPECT_LT(status->cpu_ms, 500);
    ASSERT_TRUE(t->wait_for_exit());
    EXPECT_EQ(t->exit_status(), 0);
    EXPECT_FALSE(t->alternate_screen());
    EXPECT_EQ(t->format("#{keypad_cursor_flag}"), "0");
  }
}

TEST_F(CursesTerminalTest, ClosingThePaneEndsTheDriver) {
  auto t = start("keys");
  ASSERT_TRUE(t->wait_for_text("READY keys")) << t->dump();
  t->kill_pane();
  const auto status = wait_status();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->end == "gone hang-up" || status->end == "gone end of input") << status->end;
  EXPECT_LT(status->cpu_ms, 500);
}

// A child process with its own file descriptors and environment; killed if still running
// at the end.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // The exit status, waiting at most `limit`; nullopt when it has not ended.
  std::optional<int> wait(milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
};

std::vector<std::string> environment_with(const std::string& term) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("TERM=")) env.emplace_back(*e);
  }
  env.push_back("TERM=" + term);
  return env;
}

// Starts the driver with standard input, output and error on the given descriptors.
void spawn_driver(Child& child, const std::vector<std::string>& args, int in, int out, int err,
                  const std::vector<std::string>& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> argv = {const_cast<char*>(KD_TERM_DRIVER)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  ASSERT_EQ(::posix_spawn(&child.pid, KD_TERM_DRIVER, &actions, nullptr, argv.data(), envp.data()),
            0);
  posix_spawn_file_actions_destroy(&actions);
}

// Reads what the driver writes to the terminal until `text` has come (bounded).
bool read_until(int master, std::string_view text, std::string& seen) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (seen.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    std::array<char, 4096> buf{};
    const ssize_t n = ::read(master, buf.data(), buf.size());
    if (n <= 0) return false;
    seen.append(buf.data(), static_cast<std::size_t>(n));
  }
  return true;
}

// What the terminal's other side has to read now.
std::string pending_output(int master) {
  std::string out;
  std::array<char, 4096> buf{};
  pollfd p{master, POLLIN, 0};
  while (::poll(&p, 1, 50) > 0) {
    const ssize_t n = ::read(master, buf.data(), buf.size());
    if (n <= 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  return out;
}

TEST_F(CursesTerminalTest, EndOfInputWithoutASignalEndsTheDriver) {
  // A terminal that is not the driver's controlling terminal: closing its other side
  // sends no hang-up signal, the input just ends.
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const int err = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(err, 0);
  Child child;
  spawn_driver(child, {"keys", status_path()}, slave, slave, err,
               environment_with("xterm-256color"));
  ::close(slave);
  ::close(err);
  std::string seen;
  ASSERT_TRUE(read_until(master, "READY keys", seen)) << seen;
  ::close(master);
  const std::optional<int> exit_status = child.wait(kLimit);
  ASSERT_TRUE(exit_status.has_value()) << "the driver did not end";
  EXPECT_EQ(*exit_status, 0);
  const auto status = wait_status();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->end, "gone end of input");
  EXPECT_LT(status->cpu_ms, 500);
}

TEST_F(CursesTerminalTest, OutputThatIsNotATerminalIsRefusedWithAMessage) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const int null_in = ::open("/dev/null", O_RDONLY);
  Child child;
  spawn_driver(child, {"keys"}, null_in, pipe_fds[1], pipe_fds[1],
               environment_with("xterm-256color"));
  ::close(pipe_fds[1]);
  ::close(null_in);
  const std::optional<int> exit_status = child.wait(kLimit);
  ASSERT_TRUE(exit_status.has_value());
  EXPECT_EQ(*exit_status, 2);
  std::string out;
  std::array<char, 512> buf{};
  ssize_t n = 0;
  while ((n = ::read(pipe_fds[0], buf.data(), buf.size())) > 0)
    out.append(buf.data(), static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  EXPECT_EQ(out, "Kardolin needs a terminal: its standard input and output must both be one.\n");
}

TEST_F(CursesTerminalTest, TerminalTypeThatCannotPlaceTheCursorIsRefusedWithAMessage) {
  struct Case {
    const char* term;
    const char* why;
  };
  for (const auto& [term, why] :
       {Case{"dumb", "it cannot place the cursor."},
        Case{"kd-no-such-terminal", "it is unknown here or cannot place the cursor."}}) {
    SCOPED_TRACE(term);
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    const std::filesystem::path err_path = dir_ / "stderr";
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(err, 0);
    Child child;
    spawn_driver(child, {"keys"}, slave, slave, err, environment_with(term));
    ::close(err);
    const std::optional<int> exit_status = child.wait(kLimit);
    ASSERT_TRUE(exit_status.has_value());
    EXPECT_EQ(*exit_status, 2);
    // Nothing reached the terminal, and its modes are as they were.
    EXPECT_EQ(pending_output(master), "");
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    ::close(slave);
    ::close(master);
    std::ifstream in(err_path);
    std::string message;
    std::getline(in, message);
    EXPECT_EQ(message,
              std::string("Kardolin cannot run on the terminal type \"") + term + "\": " + why);
  }
}

}  // namespace
}  // namespace kd
