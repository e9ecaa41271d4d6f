/*
 * Drives a private tmux server through its command line. Most methods build an argument list and
 * hand it to tmux(), which runs tmux against the session's own socket through run_command and
 * turns a non-zero exit into std::runtime_error. The constructor makes a temporary folder holding
 * the socket and a config file, then starts one detached session named "kd". The destructor kills
 * the server and removes the folder. Pane text comes from capture-pane: the plain form is split
 * into rows, and the escape-coded form goes through parse_styled_capture to become styled cells.
 * The waits re-query the pane or a tmux format every kPollInterval until a deadline.
 */
#include "testing/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

// The process environment that tmux_environment copies.
extern char** environ;

namespace kd::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long one tmux command may take before it is killed.
constexpr milliseconds kCommandLimit{10000};
// Pause between the polls of wait_for and wait_for_exit, so a 5 s wait makes at most about 250 of
// them.
constexpr milliseconds kPollInterval{20};

// What run_command collected: exit status plus all the child wrote to stdout and stderr; err also
// carries a spawn failure message.
struct CommandResult {
  int status = -1;  // exit status, -1 when killed or not started
  std::string out;
  std::string err;
};

// Owns one descriptor and closes it on reset or destruction; not copyable, so no descriptor is
// closed twice.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Runs `argv` with `env`, standard input empty, collecting its output; killed after
// `limit`.
CommandResult run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          milliseconds limit) {
  CommandResult result;
  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  // O_CLOEXEC keeps the pipe ends out of the child except where dup2 places them onto 1 and 2; on
  // failure, an empty result with status -1.
  if (::pipe2(out_pipe.data(), O_CLOEXEC) != 0) return result;
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  // If this fails, the Fd wrappers of the first pipe still close it on return.
  if (::pipe2(err_pipe.data(), O_CLOEXEC) != 0) return result;
  Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard input reads /dev/null, so it sees end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
  // Nothing else of the test (another test's terminal, say) leaks into tmux.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // args and envp point into the caller's strings, which outlive the spawn; const_cast only meets
  // the C signature.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0] and returns an error number rather than setting errno,
  // hence strerror(rc).
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must close here, or the read loop would never see end of file after
  // the child exits.
  out_w.reset();
  err_w.reset();
  if (rc != 0) {
    result.err = std::string("cannot run ") + argv[0] + ": " + std::strerror(rc);
    return result;
  }

  const auto deadline = steady_clock::now() + limit;
  bool killed = false;
  std::array<pollfd, 2> fds = {{{out_r.fd, POLLIN, 0}, {err_r.fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks = {&result.out, &result.err};
  // Both pipes are read together so neither fills and stalls the child; a stream leaves the poll
  // set (fd -1, which poll ignores) at end of file or a read error, and the loop ends once both
  // have.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    // Past the deadline the child is killed and its status discarded, so status stays -1.
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // poll waits at most the time left; EINTR just goes round again, and any other poll error
    // stops reading.
    const int n = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::array<char, 4096> buf{};
      // got 0 is end of file; a failed read other than EINTR also drops the stream, while EINTR
      // retries on the next pass.
      const ssize_t got = ::read(fds[i].fd, buf.data(), buf.size());
      if (got > 0) {
        sinks[i]->append(buf.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
      }
    }
  }
  int wstatus = 0;
  // Reaps the child in every case, retrying on EINTR; only a normal exit sets status, so death by
  // a signal also leaves -1.
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (!killed && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  return result;
}

// The environment tmux and the programs it starts run with: ours, in a UTF-8 locale, not
// nested in any tmux the tests themselves run in.
std::vector<std::string> tmux_environment() {
  // Drops TMUX, TMUX_PANE, LANG, every LC_ variable, LINES and COLUMNS from the copy, then appends
  // C.UTF-8 for LANG and LC_ALL, so each of those two appears once.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=") ||
        entry.starts_with("LANG=") || entry.starts_with("LC_") || entry.starts_with("LINES=") ||
        entry.starts_with("COLUMNS=")) {
      continue;
    }
    env.emplace_back(entry);
  }
  env.emplace_back("LANG=C.UTF-8");
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

// SGR state carried through a capture: colours as in PaneCell, -1 for default, -2 for a direct RGB
// colour.
struct Style {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

// Applies the parameters of one SGR sequence ("31;44", "38;5;9", "0").
void apply_sgr(Style& s, std::string_view params) {
  // Splits at ';' or ':' into integers; an empty field reads as 0 through atoi, so an empty
  // parameter string yields {0}, a reset.
  std::vector<int> v;
  std::size_t pos = 0;
  while (pos <= params.size()) {
    std::size_t end = params.find_first_of(";:", pos);
    if (end == std::string_view::npos) end = params.size();
    v.push_back(std::atoi(std::string(params.substr(pos, end - pos)).c_str()));
    pos = end + 1;
  }
  // Reads a 38 or 48 colour starting at index i and moves i past its arguments: "38;5;9" gives 9
  // and skips two, "38;2;r;g;b" gives -2 and skips four, anything shorter gives -1 without
  // skipping.
  auto extended = [&](std::size_t& i) {  // 38;5;n or 38;2;r;g;b
    if (i + 2 < v.size() && v[i + 1] == 5) {
      i += 2;
      return v[i];
    }
    if (i + 4 < v.size() && v[i + 1] == 2) {
      i += 4;
      return -2;  // a direct colour: not a numbered one
    }
    return -1;
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    const int p = v[i];
    if (p == 0) {
      // 0 resets both colours and every attribute.
      s = Style{};
    } else if (p == 1) {
      s.bold = true;
    } else if (p == 4) {
      s.underline = true;
    } else if (p == 5 || p == 6) {
      s.blink = true;
    } else if (p == 7) {
      s.reverse = true;
    } else if (p == 22) {
      s.bold = false;
    } else if (p == 24) {
      s.underline = false;
    } else if (p == 25) {
      s.blink = false;
    } else if (p == 27) {
      s.reverse = false;
    } else if (p >= 30 && p <= 37) {
      s.fg = p - 30;
    } else if (p == 38) {
      s.fg = extended(i);
    } else if (p == 39) {
      s.fg = -1;
    } else if (p >= 40 && p <= 47) {
      s.bg = p - 40;
    } else if (p == 48) {
      s.bg = extended(i);
    } else if (p == 49) {
      s.bg = -1;
    } else if (p >= 90 && p <= 97) {
      // Bright colours 90-97 map to 8-15, e.g. 91 gives 9; 100-107 do the same for the background.
      s.fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      s.bg = p - 100 + 8;
    }
  }
}

// Length of a UTF-8 sequence from its lead byte, e.g. 0xE2 gives 3; a continuation byte
// (0x80-0xBF) or 0xF8-0xFF counts as one, so parsing always moves on.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// A trailing newline adds no row, but an inner empty line does: "a\n\nb\n" gives {"a", "", "b"};
// empty text gives no rows.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    rows.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return rows;
}

}  // namespace

std::vector<std::string> utf8_chars(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // The min stops a sequence cut off at the end from reaching past it: a lone 0xE2 there yields
    // a one-byte string.
    const std::size_t n =
        std::min(utf8_length(static_cast<unsigned char>(text[i])), text.size() - i);
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string pane_text(const std::vector<std::string>& rows, int row, int col, std::size_t count) {
  // Columns count UTF-8 sequences, not bytes; a negative row or col, or a row past the last, gives
  // an empty string.
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size() || col < 0) return {};
  const std::vector<std::string> chars = utf8_chars(rows[static_cast<std::size_t>(row)]);
  std::string text;
  for (std::size_t c = static_cast<std::size_t>(col); c < chars.size() && count > 0; ++c, --count) {
    text += chars[c];
  }
  return text;
}

std::vector<std::vector<PaneCell>> parse_styled_capture(std::string_view capture) {
  // Starts with one row so text before the first newline has somewhere to go; style is never reset
  // at a newline.
  std::vector<std::vector<PaneCell>> rows(1);
  Style style;
  std::size_t i = 0;
  while (i < capture.size()) {
    const char c = capture[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      // Skips parameter and intermediate bytes up to the final byte (0x40-0x7E); only 'm' changes
      // the style. With no final byte, i lands past the end and the loop stops.
      std::size_t end = i + 2;
      while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7E)) ++end;
      if (end < capture.size() && capture[end] == 'm') {
        apply_sgr(style, capture.substr(i + 2, end - i - 2));
      }
      i = end + 1;
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == ']') {
      // An operating system command (a hyperlink, say): up to BEL or ST.
      std::size_t end = i + 2;
      while (end < capture.size() && capture[end] != '\a' &&
             !(capture[end] == '\x1b' && end + 1 < capture.size() && capture[end + 1] == '\\')) {
        ++end;
      }
      // One byte past BEL or two past ESC \; unterminated, i again lands past the end.
      i = end + (end < capture.size() && capture[end] == '\a' ? 1 : 2);
    } else if (c == '\x1b') {
      // Any other escape is taken as two bytes and dropped.
      i += 2;
    } else {
      // Each UTF-8 character becomes one cell holding the current style, e.g. ESC [31m then "A"
      // gives a cell "A" with fg 1.
      const std::size_t n =
          std::min(utf8_length(static_cast<unsigned char>(c)), capture.size() - i);
      PaneCell cell;
      cell.text = std::string(capture.substr(i, n));
      cell.fg = style.fg;
      cell.bg = style.bg;
      cell.bold = style.bold;
      cell.blink = style.blink;
      cell.reverse = style.reverse;
      cell.underline = style.underline;
      rows.back().push_back(std::move(cell));
      i += n;
    }
  }
  // An empty capture still returns one empty row.
  if (rows.size() > 1 && rows.back().empty()) rows.pop_back();  // after the last newline
  return rows;
}

bool TmuxSession::available() {
  // tmux -V needs no server; when tmux cannot be spawned, status stays -1 and this is false.
  return run_command({"tmux", "-V"}, tmux_environment(), kCommandLimit).status == 0;
}

TmuxSession::TmuxSession(const std::vector<std::string>& command, TmuxOptions options)
    : env_(tmux_environment()) {
  // mkdtemp fills in the XXXXXX in place, so templ then names the created folder.
  std::string templ = (std::filesystem::temp_directory_path() / "kd-tmux-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  }
  dir_ = templ;
  socket_ = (dir_ / "sock").string();
  target_ = "kd";
  const std::filesystem::path conf = dir_ / "tmux.conf";
  {
    // Sets TERM inside the pane; remain-on-exit keeps the dead pane and its last screen, which
    // wait_for_exit and exit_status read.
    std::string text = "set -g default-terminal \"" + options.term + "\"\n" +
                       "set -g status off\n"
                       "set -g remain-on-exit on\n"
                       "set -g exit-empty on\n";
    FILE* f = std::fopen(conf.c_str(), "w");
    if (f == nullptr) throw std::runtime_error("cannot write " + conf.string());
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Each options.env entry becomes an -e pair, and "--" ends tmux's options so the command's own
  // dash arguments reach the command.
  std::vector<std::string> args = {"-f",          conf.string(),
                                   "new-session", "-d",
                                   "-s",          target_,
                                   "-x",          std::to_string(options.columns),
                                   "-y",          std::to_string(options.rows)};
  if (!options.working_dir.empty()) {
    args.insert(args.end(), {"-c", options.working_dir.string()});
  }
  for (const std::string& e : options.env) args.insert(args.end(), {"-e", e});
  args.emplace_back("--");
  args.insert(args.end(), command.begin(), command.end());
  try {
    tmux(args);
  } catch (...) {
    std::filesystem::remove_all(dir_);
    throw;
  }
}

TmuxSession::~TmuxSession() {
  // run_command rather than tmux(), so a failing kill-server cannot throw out of the destructor;
  // the error_code overload of remove_all does not throw either.
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "kill-server"};
  run_command(argv, env_, kCommandLimit);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
  // -u makes tmux use UTF-8; -S sends every command to this session's own socket, never to another
  // server.
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandResult r = run_command(argv, env_, kCommandLimit);
  if (r.status != 0) {
    std::string what = "tmux";
    for (const std::string& a : args) what += " " + a;
    // The message lists the arguments, the status (-1 for a kill or a spawn failure) and tmux's
    // stderr.
    throw std::runtime_error(what + " failed (" + std::to_string(r.status) + "): " + r.err);
  }
  return r.out;
}

std::string TmuxSession::format(std::string_view fmt) const {
  // display-message -p prints the expanded format; trailing newlines are stripped so a reply
  // compares equal to "1".
  std::string out = tmux({"display-message", "-p", "-t", target_, std::string(fmt)});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxSession::send_keys(std::initializer_list<std::string_view> names) const {
  // The names are copied into strings and sent in one send-keys call.
  send_keys(std::vector<std::string>(names.begin(), names.end()));
}

void TmuxSession::send_keys(const std::vector<std::string>& names) const {
  // After "--", a key name starting with '-' is sent as a key rather than read as a flag.
  std::vector<std::string> args = {"send-keys", "-t", target_, "--"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void TmuxSession::send_text(std::string_view text) const {
  // -l types the text literally, so "Enter" arrives as five letters, not the key.
  tmux({"send-keys", "-t", target_, "-l", "--", std::string(text)});
}

void TmuxSession::send_bytes(std::string_view bytes) const {
  std::vector<std::string> args = {"send-keys", "-t", target_, "-H"};
  for (char c : bytes) {
    std::array<char, 3> hex{};
    // -H takes each argument as one hex byte: byte 10 becomes "0a"; three chars hold two digits
    // and the terminator.
    std::snprintf(hex.data(), hex.size(), "%02x", static_cast<unsigned char>(c));
    args.emplace_back(hex.data());
  }
  tmux(args);
}

std::vector<std::string> TmuxSession::lines(int history) const {
  // -N keeps trailing blanks; a positive history starts that many rows into the scrollback, e.g.
  // history 3 passes -S -3.
  std::vector<std::string> args = {"capture-pane", "-p", "-N", "-t", target_};
  if (history > 0) args.insert(args.end(), {"-S", std::to_string(-history)});
  return split_lines(tmux(args));
}

std::vector<std::vector<PaneCell>> TmuxSession::cells() const {
  // -e adds the escape sequences parse_styled_capture reads.
  return parse_styled_capture(tmux({"capture-pane", "-p", "-e", "-N", "-t", target_}));
}

// atoi turns an empty or malformed reply into 0.
int TmuxSession::cursor_row() const { return std::atoi(format("#{cursor_y}").c_str()); }
int TmuxSession::cursor_col() const { return std::atoi(format("#{cursor_x}").c_str()); }
bool TmuxSession::cursor_visible() const { return format("#{cursor_flag}") == "1"; }
bool TmuxSession::alternate_screen() const { return format("#{alternate_on}") == "1"; }

bool TmuxSession::wait_for(const std::function<bool(const std::vector<std::string>&)>& holds,
                           milliseconds limit) const {
  const auto deadline = steady_clock::now() + limit;
  // Checks once even with a zero limit before looking at the clock; each check is a fresh capture,
  // and a failing tmux throws out of the wait.
  for (;;) {
    if (holds(lines())) return true;
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TmuxSession::wait_for_text(std::string_view text, milliseconds limit) const {
  return wait_for(
      [&](const std::vector<std::string>& rows) {
        for (const std::string& r : rows) {
          // Matches within one row only, so text broken across two rows is not found.
          if (r.find(text) != std::string::npos) return true;
        }
        return false;
      },
      limit);
}

std::string TmuxSession::dump() const {
  std::string out;
  // Each row gets its own newline, the last one included.
  for (const std::string& r : lines()) out += r + "\n";
  return out;
}

void TmuxSession::resize(int columns, int rows) const {
  tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

pid_t TmuxSession::pane_pid() const {
  // A reply that is not a number gives 0.
  return static_cast<pid_t>(std::atol(format("#{pane_pid}").c_str()));
}

bool TmuxSession::pane_dead() const { return format("#{pane_dead}") == "1"; }

bool TmuxSession::wait_for_exit(milliseconds limit) const {
  const auto deadline = steady_clock::now() + limit;
  for (int dead_polls = 0;;) {
    // tmux sees the end of the pane's output before it learns how the program ended.
    const std::string state = format("#{pane_dead}:#{pane_dead_status}#{pane_dead_signal}");
    if (state.size() > 2) return true;
    // While tmux closes a pane it runs a helper with the child signal set to default; an
    // exit in that moment stays unreaped until another child of the server ends. A
    // short job of the server's own makes it collect the exit status.
    if (state == "1:" && ++dead_polls % 5 == 0) tmux({"run-shell", "true"});
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// An empty reply also reads as 0, so a true wait_for_exit is what makes 0 mean the program exited
// with 0.
int TmuxSession::exit_status() const { return std::atoi(format("#{pane_dead_status}").c_str()); }

void TmuxSession::kill_pane() const { tmux({"kill-pane", "-t", target_}); }

}  // namespace kd::testing
