#pragma once

#include <array>
#include <string_view>

// The name form: the one layout of five boxes, captions, fixed marks and field positions
// that the name card, the edit form, the deletion card and the new-name form share. Each
// screen gives its own colours and the text of its first footer line.
namespace kd {

struct Session;

// Where a field's value stands on the form, and its room: the columns up to the next
// fixed mark on its row or the frame of its panel. A value of a wider field (another
// writer's table) is shown within its room only, never over a mark, a caption or a frame.
struct NameFormField {
  std::string_view name;
  int row;
  int col;
  int room;
};

// The 31 fields in the order the cursor visits them on an open form.
inline constexpr std::array<NameFormField, 31> kNameFormFields = {{
    {"COMPANY", 3, 17, 31},   {"FIRSTNAME", 4, 17, 31}, {"LASTNAME", 5, 17, 31},
    {"ADDRESS1", 6, 17, 31},  {"ADDRESS2", 7, 17, 31},  {"CITY", 8, 17, 31},
    {"STATE", 9, 17, 31},     {"ZIP1", 10, 17, 5},      {"ZIP2", 10, 23, 25},
    {"PH1_AREA", 11, 18, 3},  {"PH1_EX", 11, 23, 3},    {"PH1_NO", 11, 27, 5},
    {"PH1_NOTE", 11, 34, 14}, {"PH2_AREA", 12, 18, 3},  {"PH2_EX", 12, 23, 3},
    {"PH2_NO", 12, 27, 5},    {"PH2_NOTE", 12, 34, 14}, {"PH3_AREA", 13, 18, 3},
    {"PH3_EX", 13, 23, 3},    {"PH3_NO", 13, 27, 5},    {"PH3_NOTE", 13, 34, 14},
    {"UPDATED", 14, 17, 8},   {"KEY1", 5, 56, 17},      {"KEY2", 6, 56, 17},
    {"KEY3", 7, 56, 17},      {"KEY4", 8, 56, 17},      {"KEY5", 9, 56, 17},
    {"KEY6", 10, 56, 17},     {"NOTE1", 17, 15, 51},    {"NOTE2", 18, 15, 51},
    {"NOTE3", 19, 15, 51},
}};

// The first footer line (row 21); the second is the same on every form.
struct FooterLine {
  int col;
  std::string_view text;
};
inline constexpr FooterLine kCardEscapeLine = {27, "Previous Menu <ESCAPE>"};
inline constexpr FooterLine kEditEscapeLine = {17, "Quit Editing <ESCAPE>   Save Changes <ENTER>"};
inline constexpr FooterLine kNewNameEscapeLine = {17,
                                                  "Previous Menu <ESCAPE>   Save Changes <ENTER>"};
inline constexpr std::string_view kPagingLine =
    "Next Record <PAGE DOWN>   Previous Record <PAGE UP>";
inline constexpr std::string_view kEndOfFileText = "You Are At The End Of The File, Hit Any Key.";

// A screen's colour strings, each applied in full as it is reached while drawing, so
// that an enhanced colour it names stays in force for the screen's fields.
struct NameFormStyle {
  std::string_view record_caption;  // "RECORD #"
  std::string_view marks;           // the zip "-" and the three telephone templates
  std::string_view footer;          // both footer lines and the end-of-file notice
  FooterLine escape_line;
};

// The look-up card's colours.
inline constexpr NameFormStyle kNameCardStyle = {"R/W", "B/W", "R/W", kCardEscapeLine};

// Draws the five boxes, the captions in "GR/W", "RECORD #", the fixed marks and the
// footer, in that order. Does not clear the screen; leaves the footer colour in force.
void draw_name_form(Session& s, const NameFormStyle& style);

// Says every field of the current record at its place, at its full stored width within
// its room, in the current standard colour; dates by the century setting.
void show_name_values(Session& s);

// The current record number right-aligned in columns 56-62 of row 14 and, from column
// 63, "/" and the record count without leading blanks; in the current standard colour.
void show_record_counter(Session& s);

// The footer gives way to the end-of-file text, in the footer colour.
void show_end_of_file(Session& s, const NameFormStyle& style);
// Both footer rows blanked and their texts written again, in the footer colour.
void restore_footer(Session& s, const NameFormStyle& style);

// The red "There Is No Name On File Called" box with the text as it was sought below it.
// Leaves the colour at the text's ("BG+/R"); the caller pauses.
void show_name_not_found(Session& s, std::string_view sought);

}  // namespace kd
