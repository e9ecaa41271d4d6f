// What the curses back end sends for a screen, read from the other side of a
// pseudo-terminal: only the cells that changed.

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/terminal/curses_backend.h"
#include "platform/terminal/screen_buffer.h"

namespace kd {
namespace {

class CursesPresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kCols;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    CursesOptions options;
    options.in_fd = slave_;
    options.out_fd = slave_;
    options.term = "tmux-256color";
    options.take_signals = false;
    std::string error;
    term_ = CursesTerminal::open(options, error);
    ASSERT_NE(term_, nullptr) << error;
    sent();
  }
  void TearDown() override {
    term_.reset();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  // Everything the back end has written since the last call.
  std::string sent() const {
    std::string out;
    std::array<char, 4096> buf{};
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) return out;
      const ssize_t n = ::read(master_, buf.data(), buf.size());
      if (n <= 0) return out;
      out.append(buf.data(), static_cast<std::size_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<CursesTerminal> term_;
};

// The printable text of terminal output, without its escape sequences and the control
// characters curses moves and shifts with.
std::string visible_text(const std::string& out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B && i + 1 < out.size()) {
      const char next = out[i + 1];
      if (next == '[') {
        i += 2;
        while (i < out.size() && (out[i] < 0x40 || out[i] > 0x7E)) ++i;
      } else if (next == '(' || next == ')') {
        i += 2;
      } else {
        i += 1;
      }
    } else if (c >= 0x20) {
      text += out[i];
    }
  }
  return text;
}

TEST_F(CursesPresentTest, SendsOnlyWhatChanged) {
  ScreenBuffer screen;
  screen.fill(' ', 0x1F);
  screen.put_text(10, 10, "Hello world", 0x1E);
  screen.set_cursor_visible(false);
  term_->present(screen);
  EXPECT_NE(visible_text(sent()).find("Hello world"), std::string::npos);

  term_->present(screen);
  EXPECT_EQ(sent(), "");

  screen.put(10, 12, 'X', 0x1E);
  term_->present(screen);
  const std::string one = sent();
  EXPECT_EQ(visible_text(one), "X");
  EXPECT_LT(one.size(), 32u);

  screen.put(20, 40, 201, 0x4F);  // a frame corner, three bytes of UTF-8
  screen.put(20, 41, 205, 0x4F);
  term_->present(screen);
  EXPECT_EQ(visible_text(sent()), "╔═");

  screen.set_cursor(3, 4);
  screen.set_cursor_visible(true);
  term_->present(screen);
  const std::string cursor = sent();
  EXPECT_NE(cursor, "");
  EXPECT_EQ(visible_text(cursor), "");
  term_->present(screen);
  EXPECT_EQ(sent(), "");
}

}  // namespace
}  // namespace kd
