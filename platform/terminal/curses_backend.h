#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal/backend.h"
#include "platform/terminal/screen_buffer.h"

// The real terminal: shows the screen buffer through curses and reads the keyboard as the
// key codes of keys.h. Only one may be open at a time in a process.
//
// While it is open it owns the terminal: raw mode (Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are
// keys, never signals), no echo, code page 437 shown and typed through its own table, PC
// colours. Opening sets the character type locale from the environment (a UTF-8 one, or
// C.UTF-8 when the environment names none). SIGHUP, SIGTERM and SIGINT are held back while it is
// open and end the next wait for a key with TerminalGone, so work in progress (a rebuild) always
// finishes first. SIGWINCH repaints from the last presented buffer; a resize is never a key.
namespace kd {

struct CursesOptions {
  int in_fd = 0;   // keyboard side; must be a terminal
  int out_fd = 1;  // screen side; must be a terminal
  // The terminal type; empty means the TERM of the environment.
  std::string term;
  // Hold back SIGHUP, SIGTERM and SIGINT and report them as TerminalGone. Off only for
  // measurements that open a terminal inside another program.
  bool take_signals = true;
};

class CursesTerminal final : public Display, public KeySource {
 public:
  // Opens the terminal of `options`. On failure returns null and sets `error` to a
  // one-line explanation for standard error (not a terminal, unknown terminal type, no
  // cursor addressing); nothing has been written to the terminal then.
  static std::unique_ptr<CursesTerminal> open(const CursesOptions& options, std::string& error);
  static std::unique_ptr<CursesTerminal> open(std::string& error) { return open({}, error); }

  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;
  // Leaves full-screen mode and gives back the terminal modes and signals it found. A
  // termination signal that came after the last wait for a key is dropped: the program
  // is ending already.
  ~CursesTerminal() override;

  // Sends the cells that differ from the last presented screen, then the cursor position
  // and visibility; an unchanged screen sends nothing. While the terminal is smaller than
  // 80x25 the screen is kept and shown in full once it is large enough.
  void present(const ScreenBuffer& screen) override;

  // Waits at most `timeout` (negative: for ever) in the kernel, never spinning. Throws
  // TerminalGone on end of input, hang-up, SIGHUP, SIGTERM or SIGINT, and again on every
  // later call; full-screen mode has then already been left.
  int wait_key(std::chrono::milliseconds timeout) override;

  // Leaves full-screen mode, clears the normal screen and writes `text` (code page 437)
  // at `row`, column 0, in the colours of `attr`, leaving the cursor at the start of the
  // next row. The terminal is closed afterwards: present() does nothing, wait_key()
  // throws TerminalGone.
  void finish_with_line(int row, std::string_view text, std::uint8_t attr);

  // Leaves full-screen mode now (idempotent); the destructor does it too.
  void close();

  // The terminal's size as last seen, in columns and rows.
  int columns() const;
  int rows() const;

 private:
  struct Impl;
  struct Key {
    explicit Key() = default;
  };

 public:
  // Only open() can make one.
  CursesTerminal(Key, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// The notice shown while the terminal is smaller than the screen, for `columns` x `rows`.
std::string too_small_notice(int columns, int rows);

}  // namespace kd
