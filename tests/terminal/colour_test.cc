/*
 * Checks how colour-pair strings become one-byte screen attributes and how comma-separated colour
 * strings become a five-slot Colours set. attribute_of turns one pair into a byte.
 * apply_colour_string takes a starting Colours and returns it with the named slots changed, so
 * each case passes its start value and compares the whole struct. Every table row carries its
 * input text, so a failing expectation names the string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/colour.h"

namespace kd {
namespace {

// Expected bytes follow the PC attribute: background << 4 | foreground (+8 bright),
// bit 7 blink; N0 B1 G2 BG3 R4 RB5 GR6 W7.
struct PairCase {
  // The text given to attribute_of exactly as written, with its case and blanks.
  std::string pair;
  std::uint8_t attr;
};

TEST(AttributeOf, ColourPairsOfTheProgram) {
  const std::vector<PairCase> cases = {
      {"W+/B", 0x1F},  {"N/W", 0x70},    {"GR+/B", 0x1E},  {"G+/N", 0x0A},  {"W+*/n", 0x8F},
      {"n/n", 0x00},   {"B/W", 0x71},    {"R/W", 0x74},    {"RB+/N", 0x0D}, {"W+/N", 0x0F},
      {"GR/W", 0x76},  {"W+/R", 0x4F},   {"GR+/R", 0x4E},  {"W+/GR", 0x6F}, {"W+/RB", 0x5F},
      {"W+/BG", 0x3F}, {"GR+/RB", 0x5E}, {"W+/G", 0x2F},   {"BG+/R", 0x4B}, {"GB+/N", 0x0B},
      {"BR+/N", 0x0D}, {"GR+/N", 0x0E},  {"N+/W", 0x78},   {"W+/W", 0x7F},  {"W/W", 0x77},
      {"R/N", 0x04},   {"gr+/br", 0x5E}, {"w+*/br", 0xDF}, {"w+/br", 0x5F},
  };
  for (const PairCase& c : cases) EXPECT_EQ(attribute_of(c.pair), c.attr) << '"' << c.pair << '"';
}

// The letters of one side combine by OR, so order and repeats change nothing: "BB/N" stays 0x01,
// and "WR/N" stays 0x07 because R already lies inside W. A missing side counts as N, so "W" is
// 0x07, "/B" is 0x10 and "" is 0x00.
TEST(AttributeOf, LettersAndMarksInAnyOrderCaseAndPlace) {
  const std::vector<PairCase> cases = {
      {"BG/N", 0x03}, {"GB/N", 0x03},  {"gb/n", 0x03},      {"RB/N", 0x05}, {"BR/N", 0x05},
      {"GR/N", 0x06}, {"RG/N", 0x06},  {"W/B+", 0x1F},      {"+W/B", 0x1F}, {"W*/B", 0x97},
      {"W/B*", 0x97}, {"W/*B+", 0x9F}, {" W + / B ", 0x1F}, {"W", 0x07},    {"/B", 0x10},
      {"", 0x00},     {"BB/N", 0x01},  {"WR/N", 0x07},
  };
  for (const PairCase& c : cases) EXPECT_EQ(attribute_of(c.pair), c.attr) << '"' << c.pair << '"';
}

struct StringCase {
  std::string text;
  Colours from;
  Colours want;
};

// Builds the expected value in field order: standard, enhanced, border, background, unselected.
Colours colours(std::uint8_t standard, std::uint8_t enhanced, std::uint8_t border,
                std::uint8_t background, std::uint8_t unselected) {
  return Colours{standard, enhanced, border, background, unselected};
}

// No string here has more than two parts, so border and background stay 0. Unselected always
// equals the resulting enhanced colour, whether the second part set it or the default 0x70
// remained.
TEST(ColourString, EveryStringTheProgramSets) {
  const Colours defaults{};
  const std::vector<StringCase> cases = {
      {"W+/B,N/W", defaults, colours(0x1F, 0x70, 0, 0, 0x70)},
      {"GR+/B,G+/N ", defaults, colours(0x1E, 0x0A, 0, 0, 0x0A)},
      {"W+*/n", defaults, colours(0x8F, 0x70, 0, 0, 0x70)},
      {"n/n", defaults, colours(0x00, 0x70, 0, 0, 0x70)},
      {"B/W,R/W", defaults, colours(0x71, 0x74, 0, 0, 0x74)},
      {"R/W,N/W", defaults, colours(0x74, 0x70, 0, 0, 0x70)},
      {"RB+/N", defaults, colours(0x0D, 0x70, 0, 0, 0x70)},
      {"W+/N,GR+/B", defaults, colours(0x0F, 0x1E, 0, 0, 0x1E)},
      {"W+/N,GR+/R", defaults, colours(0x0F, 0x4E, 0, 0, 0x4E)},
      {"N/N,N/N", defaults, colours(0x00, 0x00, 0, 0, 0x00)},
      {"GR/W,R/W", defaults, colours(0x76, 0x74, 0, 0, 0x74)},
      {"GR/W,N/W", defaults, colours(0x76, 0x70, 0, 0, 0x70)},
      {"W+/GR,N/W", defaults, colours(0x6F, 0x70, 0, 0, 0x70)},
      {"W+/G,N/W", defaults, colours(0x2F, 0x70, 0, 0, 0x70)},
      {"R/W,R/W", defaults, colours(0x74, 0x74, 0, 0, 0x74)},
      {"B/W,N/W", defaults, colours(0x71, 0x70, 0, 0, 0x70)},
      {"N/W,N/W", defaults, colours(0x70, 0x70, 0, 0, 0x70)},
  };
  for (const StringCase& c : cases) {
    EXPECT_EQ(apply_colour_string(c.from, c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(ColourString, OmittedColoursKeepTheirValue) {
  // The start is not the default set, so a slot the string omits can be told apart from one reset
  // to its default.
  const Colours edit_form = colours(0x71, 0x74, 0x33, 0x44, 0x74);
  const std::vector<StringCase> cases = {
      // One part: only the standard colour changes; the GETs keep red on white.
      {"N/W", edit_form, colours(0x70, 0x74, 0x33, 0x44, 0x74)},
      {"GR/W", edit_form, colours(0x76, 0x74, 0x33, 0x44, 0x74)},
      // An empty first part keeps the standard colour; unselected follows the enhanced.
      {",GR+/B", edit_form, colours(0x71, 0x1E, 0x33, 0x44, 0x1E)},
      {" , GR+/B ", edit_form, colours(0x71, 0x1E, 0x33, 0x44, 0x1E)},
      // Border and background in third and fourth place.
      {"W/N,N/W,B/B,G/G", edit_form, colours(0x07, 0x70, 0x11, 0x22, 0x70)},
      {"W/N,N/W,R/R", edit_form, colours(0x07, 0x70, 0x44, 0x44, 0x70)},
      // A fifth part wins over the enhanced colour.
      {"W/N,N/W,,,R/W", edit_form, colours(0x07, 0x70, 0x33, 0x44, 0x74)},
      // Only the fifth: the enhanced colour stays and unselected takes the new one.
      {",,,,GR/N", edit_form, colours(0x71, 0x74, 0x33, 0x44, 0x06)},
      // "" and a string of blanks restore the defaults.
      {"", edit_form, Colours{}},
      {"   ", edit_form, Colours{}},
  };
  for (const StringCase& c : cases) {
    EXPECT_EQ(apply_colour_string(c.from, c.text), c.want) << '"' << c.text << '"';
  }
}

// These are the values an empty or blank string restores in the test above.
TEST(ColourString, DefaultsAreWhiteOnBlackAndBlackOnWhite) {
  const Colours d{};
  EXPECT_EQ(d.standard, 0x07);
  EXPECT_EQ(d.enhanced, 0x70);
  EXPECT_EQ(d.border, 0x00);
  EXPECT_EQ(d.background, 0x00);
  EXPECT_EQ(d.unselected, 0x70);
}

}  // namespace
}  // namespace kd
