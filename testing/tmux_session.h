#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A program running in a private tmux server, for end-to-end tests: start it in a pane of
// a given size, type at it, read back the pane's text and colours. Every wait is bounded;
// the destructor kills the server and removes its folder.
namespace kd::testing {

struct TmuxOptions {
  int columns = 80;
  int rows = 25;
  // TERM inside the pane ("tmux-256color", "screen-256color", "screen" for 8 colours).
  std::string term = "tmux-256color";
  // The command's working folder; empty for the current one.
  std::filesystem::path working_dir;
  // Extra environment of the command, "NAME=value". The locale is always C.UTF-8.
  std::vector<std::string> env;
};

// One cell of the pane with the colours tmux holds for it. Colours are terminal colour
// numbers (0-7 normal, 8-15 bright, up to 255), -1 for the terminal's default.
struct PaneCell {
  std::string text;  // the character as UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

class TmuxSession {
 public:
  // Whether tmux can be run here (tests skip when not).
  static bool available();

  // Starts `command` (program and arguments, run without a shell) in a new detached
  // session. The pane stays after the program ends so its last screen can be read.
  // Throws std::runtime_error when tmux fails.
  explicit TmuxSession(const std::vector<std::string>& command, TmuxOptions options = {});
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession();

  // --- typing
  // tmux key names, one key each: "Up", "C-Left", "F5", "NPage", "Escape", "Enter", "a".
  void send_keys(std::initializer_list<std::string_view> names) const;
  void send_keys(const std::vector<std::string>& names) const;
  // Text typed as it is (UTF-8).
  void send_text(std::string_view text) const;
  // Raw bytes, each sent as it is (control characters included).
  void send_bytes(std::string_view bytes) const;

  // --- reading
  // The pane's rows as UTF-8, trailing blanks kept, after the last `history` rows that
  // scrolled off its top. When the program has ended, tmux scrolls the pane up one row to
  // write its "Pane is dead" line at the bottom: lines(1) then starts with the old row 0.
  std::vector<std::string> lines(int history = 0) const;
  // The pane's cells row by row, with their colours.
  std::vector<std::vector<PaneCell>> cells() const;
  // Cursor row and column, and whether it is shown.
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const;
  // Whether the program is on the alternate (full-screen) screen.
  bool alternate_screen() const;
  // Polls the pane until `holds` is true of its rows or `limit` passes; the result says
  // which.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& holds,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  bool wait_for_text(std::string_view text,
                     std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // All rows joined by newlines, for failure messages.
  std::string dump() const;

  // --- the pane and its program
  void resize(int columns, int rows) const;
  pid_t pane_pid() const;
  bool pane_dead() const;
  // Waits until the program has ended and tmux knows its exit status, at most `limit`.
  bool wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // The ended program's exit status (tmux's pane_dead_status).
  int exit_status() const;
  // Closes the pane: its program sees its terminal go away.
  void kill_pane() const;

  // Any tmux command on this server ("display-message", "-p", "#{pane_width}"); returns
  // its standard output. Throws std::runtime_error when tmux fails.
  std::string tmux(const std::vector<std::string>& args) const;
  // A tmux format of the pane ("#{cursor_x}").
  std::string format(std::string_view fmt) const;

 private:
  std::filesystem::path dir_;
  std::string socket_;
  std::string target_;
  std::vector<std::string> env_;
};

// Splits UTF-8 text into its characters, one string each.
std::vector<std::string> utf8_chars(std::string_view text);

// `count` characters of pane row `row` from column `col` on, fewer where the row ends;
// empty when the pane has no such row.
std::string pane_text(const std::vector<std::string>& rows, int row, int col, std::size_t count);

// Parses `capture-pane -e` output into rows of cells. The colours run on from one row to
// the next, as tmux writes them; the first row starts from the defaults.
std::vector<std::vector<PaneCell>> parse_styled_capture(std::string_view capture);

}  // namespace kd::testing
