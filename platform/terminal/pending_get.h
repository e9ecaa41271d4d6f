#pragma once

#include <memory>
#include <string>

#include "platform/terminal/get_editor.h"
#include "platform/terminal/terminal.h"

// One pending GET: where it stands, what it edits, what it accepts, and its text as
// shown (which the editor changes while the cursor is in it).
namespace kd {

// What a GET accepts.
enum class GetRule {
  kAny,    // any printable character
  kYesNo,  // Y or N in either case, kept upper case
  kDate,   // digits and blanks, the slashes fixed
};

struct Terminal::PendingGet {
  using Rule = GetRule;
  int row = 0;
  int col = 0;
  std::unique_ptr<GetTarget> target;
  Rule rule = Rule::kAny;
  bool century = false;  // the date form in which a date GET was shown and is read back
  GetEditor editor;
  // The columns the GET is shown in: its width, or fewer for a value wider than its room
  // on the screen; `first` is the position of the text shown in the first of them.
  std::size_t room = 0;
  std::size_t first = 0;
};

}  // namespace kd
