#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/backend.h"
#include "platform/terminal/colour.h"
#include "platform/terminal/date.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/screen_buffer.h"

// The terminal, form and keyboard layer: say at, get at and read on a 25x80 cell screen,
// colour strings, framed boxes, line output, pause and key reading. Everything it draws
// goes into the ScreenBuffer; the Display shows it whenever the layer waits for a key.
namespace kd {

// What a GET edits: a text (its width is the target's width), a date, or a one-character
// Y/N answer (a text target of width 1 with the picture "Y").
class GetTarget {
 public:
  enum class Kind { kText, kDate };
  virtual ~GetTarget() = default;
  virtual Kind kind() const { return Kind::kText; }
  // Text targets: the current value, exactly width() bytes (code page 437).
  virtual std::string text() const { return {}; }
  virtual void store_text(std::string_view /*value*/) {}
  // Date targets.
  virtual Date date() const { return {}; }
  virtual void store_date(const Date& /*value*/) {}
  // Text targets: the value's width in bytes. Date targets ignore it.
  virtual int width() const { return 0; }
};

// A text variable of the program; the GET edits all of it (or the first positions, with
// a shorter "X" picture) and stores back keeping its length.
class TextVar final : public GetTarget {
 public:
  explicit TextVar(std::string& var) : var_(var) {}
  std::string text() const override { return var_; }
  void store_text(std::string_view value) override { var_.assign(value); }
  int width() const override { return static_cast<int>(var_.size()); }

 private:
  std::string& var_;
};

class DateVar final : public GetTarget {
 public:
  explicit DateVar(Date& var) : var_(var) {}
  Kind kind() const override { return Kind::kDate; }
  Date date() const override { return var_; }
  void store_date(const Date& value) override { var_ = value; }

 private:
  Date& var_;
};

enum class BoxStyle { kSingle, kDouble };

class Terminal {
 public:
  Terminal(Display& display, KeySource& keys, TimeSource& time);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal();

  ScreenBuffer& screen() { return screen_; }
  const ScreenBuffer& screen() const { return screen_; }
  TimeSource& time() { return time_; }

  // --- colours and settings
  void set_colour(std::string_view text);
  const Colours& colours() const { return colours_; }
  void set_century(bool on) { century_ = on; }
  bool century() const { return century_; }
  void set_cursor(bool visible);

  // --- output
  // Blanks every cell in the standard colour, cursor to 0,0, and drops the pending GETs.
  void clear();
  // Writes the bytes in the standard colour; the cursor stands just after them.
  void say(int row, int col, std::string_view text);
  // A number right-aligned in `width` columns (record number and count: 7).
  void say_number(int row, int col, long long value, int width);
  // A date by the century setting: 10 or 8 characters, blanks when empty.
  void say_date(int row, int col, const Date& d);
  // Frame in the standard colour; the inside is untouched.
  void box(int top, int left, int bottom, int right, BoxStyle style);
  // Moves the output position to the start of the next line (scrolling the whole
  // screen up one line from the last row) and writes the text there.
  void line_out(std::string_view text);

  // --- forms
  // Adds a pending GET and shows its value at once in the unselected colour. Pictures:
  // "" (the target's width), a run of "X" (that many positions, any character) or "Y"
  // (one position, Y or N in either case, stored upper case). A `room` (columns) narrower
  // than the GET shows it in that many columns only: while it is edited it scrolls inside
  // them to keep the cursor in sight, and otherwise shows its beginning. Every position
  // stays editable, and one the user does not edit keeps its byte.
  void get(int row, int col, std::unique_ptr<GetTarget> target, std::string_view picture = "",
           int room = 0);
  // Says the text at (row, col) and adds a GET that starts one column right of it.
  void say_get(int row, int col, std::string_view text, std::unique_ptr<GetTarget> target,
               std::string_view picture = "");
  void clear_gets();
  // Edits the pending GETs in order, then drops them. Returns the key that ended the
  // read (last_key() gives it too); without pending GETs returns 0 at once.
  //   printable    types at the cursor (Ins toggles insert); typing the last position
  //                acts as Enter. Refused characters are ignored.
  //   Left Right Home End Ctrl-Left Ctrl-Right Backspace Del Ctrl-T Ctrl-Y: within the GET
  //   Enter        next GET; after the last one the read ends
  //   Down / Up    next / previous GET, never past the last or the first
  //   Ctrl-Home    first GET
  //   PgDn PgUp    end the read; so does code 23, which Ctrl-W and Ctrl-End share
  //   Esc          ends the read; the GET under the cursor gets back its value on entry
  //   Ctrl-U       gives the GET its value on entry back and goes on editing it
  //   others       (function keys, Tab, ...) ignored
  // A changed GET is stored when a key other than Esc and Ctrl-U takes the cursor out of
  // it or ends the read. A date GET that is not a valid date (nor blank) keeps the cursor.
  // When the terminal goes away during the read (TerminalGone), the GET under the cursor
  // is stored as leaving it would store it before the ending goes on.
  int read();

  // --- keys
  // A line output of the prompt, then one key, echoed after the prompt if printable.
  int pause(std::string_view prompt = "");
  // One key: waiting until one comes, or 0 at once when none is pending.
  int inkey(bool wait);
  int last_key() const { return last_key_; }

  // Called on every timer tick (18.2065 a second, on a steady schedule from now) while
  // the layer waits for a key; the hook may write cells straight into screen(). An empty
  // function removes it; without a hook a wait for a key is one untimed wait.
  void set_tick_hook(std::function<void()> hook);

  // Shows the buffer on the display now (the layer does this itself before every wait).
  void present();

 private:
  struct PendingGet;
  int wait_for_key();
  int poll_key();
  // Calls the tick hook once for every tick that has come due (a long absence is not
  // made up beyond about a second) and presents the screen if it ran; true if it did.
  bool run_due_ticks();
  std::chrono::steady_clock::time_point next_tick_time() const;
  void show_get(const PendingGet& g, std::uint8_t attr);
  void follow_cursor(PendingGet& g);
  // Ends editing `g` by a key that leaves it: stores a change; false (and the cursor back
  // on its first position) when it holds a date that is not valid.
  bool settle(PendingGet& g, std::string_view entry);

  Display& display_;
  KeySource& keys_;
  TimeSource& time_;
  ScreenBuffer screen_;
  Colours colours_;
  bool century_ = false;
  bool insert_mode_ = false;
  int last_key_ = 0;
  std::vector<PendingGet> gets_;
  std::function<void()> tick_hook_;
  // Tick n falls n * 65536 / 1193182 seconds after the origin (18.2065 a second).
  std::chrono::steady_clock::time_point tick_origin_{};
  std::int64_t ticks_run_ = 0;
};

}  // namespace kd
