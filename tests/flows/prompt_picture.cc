/*
 * Checks a terminal's rows 9-11 against a prompt in three steps: the text, then the colours, then
 * the cursor. The check returns the first failure, so a wrong colour or cursor is only reported
 * once the text matches.
 */
#include "tests/flows/prompt_picture.h"

namespace kd::flows_test {

const PromptFrame kLookUpFrame = {
    11,
    68,
    0x0A,
    "╔════════════════════════════════════════════════════════╗",
    "╚════════════════════════════════════════════════════════╝",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
};

::testing::AssertionResult shows_prompt(const testing::Term& t, const Prompt& prompt,
                                        std::uint8_t field) {
  const PromptFrame& f = prompt.frame;
  ::testing::AssertionResult text =
      t.shows(9, f.left, 11, f.right, {f.top, prompt.row10[0], f.bottom});
  if (!text) return text;
  // Maps attribute bytes to the letters used in the colour rows. The frame's own byte becomes f,
  // and the caller's field colour becomes y.
  const testing::Legend legend = {{f.colour, 'f'}, {0x0F, 'p'}, {field, 'y'}, {0x07, 'k'}};
  ::testing::AssertionResult colours =
      t.coloured(9, f.left, 11, f.right, legend, {f.colours, prompt.row10[1], f.colours});
  if (!colours) return colours;
  // The cursor must sit on row 10 at the search field's first column.
  if (t.cursor_row() != 10 || t.cursor_col() != prompt.field_col) {
    return ::testing::AssertionFailure() << "cursor at " << t.cursor_row() << "," << t.cursor_col()
                                         << ", not at 10," << prompt.field_col;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kd::flows_test
