#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "testing/term.h"

// The search prompts of the look-up, edit and delete flows as pictures: rows 9-11, a
// double frame round the prompt text and the 30-column search field one column after it.
namespace kd::flows_test {

struct PromptFrame {
  int left, right;                   // its columns
  std::uint8_t colour;               // its attribute byte
  std::string top, bottom, colours;  // rows 9 and 11, and the colours of each
};
// The look-up's bright green frame over columns 11-68; every keyword prompt has it too.
extern const PromptFrame kLookUpFrame;

// One prompt: the menu digit that asks it, its frame, its row 10 and the first column of
// its search field. Row 10's colours: f the frame, p the prompt in bright white, y the
// search field, k black.
struct Prompt {
  int digit;
  const PromptFrame& frame;
  std::array<std::string, 2> row10;  // its text, then its colours
  int field_col;
};

// Success when rows 9-11 show `prompt` with its search field in the colour `field` and
// the cursor at the field's first column.
::testing::AssertionResult shows_prompt(const testing::Term& t, const Prompt& prompt,
                                        std::uint8_t field);

}  // namespace kd::flows_test
