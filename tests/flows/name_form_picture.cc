/*
 * Builds the expected screens of the name form for screen-comparison tests, each as text rows plus
 * a matching row of colour letters. A blank 25-by-80 form holds the boxes, captions and value
 * cells already coloured 'v' at full width; footers for the card, edit and new-name screens are
 * 65-column, two-row pictures. name_form copies the blank form and writes a footer and record
 * values over it. A legend maps attribute bytes to the letters, so a test compares the same
 * picture against the screen's colours through the legend of the screen it expects.
 */
#include "tests/flows/name_form_picture.h"

namespace kd::flows_test {
namespace {

using testing::overlaid;
using testing::Picture;

// The form on a record whose fields are all blank, without its footer and counter: the
// five boxes, the captions, the marks and "RECORD #"; every value at its full width.
const FormPicture kBlankForm = {
    {
        "                                                                                ",
        "  ┌──────────────────────────────────────────────────────────────────────────┐  ",
        "  │            ┌────────────────────────────────┐                            │  ",
        "  │    COMPANY │                                │          KEYWORDS          │  ",
        "  │ FIRST NAME │                                │     ┌──────────────────┐   │  ",
        "  │  LAST NAME │                                │   1 │                  │   │  ",
        "  │  ADDRESS 1 │                                │   2 │                  │   │  ",
        "  │  ADDRESS 2 │                                │   3 │                  │   │  ",
        "  │       CITY │                                │   4 │                  │   │  ",
        "  │      STATE │                                │   5 │                  │   │  ",
        "  │        ZIP │      -                         │   6 │                  │   │  ",
        "  │ PH#1/DESC. │ (   )    -     /               │     └──────────────────┘   │  ",
        "  │ PH#2/DESC. │ (   )    -     /               │      ┌────────────────┐    │  ",
        "  │ PH#3/DESC. │ (   )    -     /               │      │    RECORD #    │    │  ",
        "  │    UPDATED │                                │      │                │    │  ",
        "  │            └────────────────────────────────┘      └────────────────┘    │  ",
        "  │          ┌────────────────────────────────────────────────────┐          │  ",
        "  │    NOTES │                                                    │          │  ",
        "  │          │                                                    │          │  ",
        "  │          │                                                    │          │  ",
        "  │          └────────────────────────────────────────────────────┘          │  ",
        "  │                                                                          │  ",
        "  │                                                                          │  ",
        "  └──────────────────────────────────────────────────────────────────────────┘  ",
        "                                                                                ",
    },
    {
        "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
        "kwllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllldwk",
        "kwlwwwwwwwwwwwwdddddddddddddddddddddddddddddddddlwwwwwwwwwwwwwwwwwwwwwwwwwwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvwlwwwwwwwwwwccccccccwwwwwwwwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvvvvvwwwwwwwwwwwlwwwwwdddddddddddddddddddlwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvvvvvvvvvvwwwwwwlwwwcwdwvvvvvvvvvvvvvvvwwlwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvwlwwwcwdwvvvvvvvvvvvvvvvwwlwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvwlwwwcwdwvvvvvvvvvvvvvvvwwlwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvvvvvvvvvvwwwwwwlwwwcwdwvvvvvvvvvvvvvvvwwlwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvvvvvwwwwwwwwwwwlwwwcwdwvvvvvvvvvvvvvvvwwlwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvwwwwwwwwwwwwwwwwwwwwwlwwwcwdwvvvvvvvvvvvvvvvwwlwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvwvvvvvvvvvvvvvvlwwwwwdlllllllllllllllllllwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvwvvvvvvvvvvvvvvlwwwwwwllllllllllllllllldwwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvvvvvvvvvwvvvvvvvvvvvvvvlwwwwwwlwwwwrrrrrrrrwwwwdwwwwdwk",
        "kwlwccccccccccwdwvvvvvvvvwwwwwwwwwwwwwwwwwwwwwwwlwwwwwwlwwwwwwwwwwwwwwwwdwwwwdwk",
        "kwlwwwwwwwwwwwwdlllllllllllllllllllllllllllllllllwwwwwwldddddddddddddddddwwwwdwk",
        "kwlwwwwwwwwwwdddddddddddddddddddddddddddddddddddddddddddddddddddddlwwwwwwwwwwdwk",
        "kwlwwwwcccccwdwvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvwlwwwwwwwwwwdwk",
        "kwlwwwwwwwwwwdwvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvwlwwwwwwwwwwdwk",
        "kwlwwwwwwwwwwdwvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvwlwwwwwwwwwwdwk",
        "kwlwwwwwwwwwwdlllllllllllllllllllllllllllllllllllllllllllllllllllllwwwwwwwwwwdwk",
        "kwlwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwdwk",
        "kwlwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwdwk",
        "kwldddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddwk",
        "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    },
};

}  // namespace

// Letter for each attribute byte on the look-up card; the tests pair it with name_form pictures to
// check colours over the whole screen.
const testing::Legend kCardLegend = {{0x00, 'k'}, {0x77, 'w'}, {0x7F, 'l'}, {0x78, 'd'},
                                     {0x76, 'c'}, {0x71, 'v'}, {0x74, 'r'}, {0x70, 'n'}};
// Same bytes as kCardLegend except that 0x71 and 0x74 swap letters, so a picture whose value cells
// are 'v' and footer keys 'r' expects the edit screen to show them in each other's attributes.
const testing::Legend kEditLegend = {{0x00, 'k'}, {0x77, 'w'}, {0x7F, 'l'}, {0x78, 'd'},
                                     {0x76, 'c'}, {0x74, 'v'}, {0x71, 'r'}, {0x70, 'n'}};
// Seven entries with no 'n', and 0x70 stands for 'v' here; a counter picture written with 'n' has
// no byte under this legend.
const testing::Legend kNewNameLegend = {{0x00, 'k'}, {0x77, 'w'}, {0x7F, 'l'}, {0x78, 'd'},
                                        {0x76, 'c'}, {0x70, 'v'}, {0x74, 'r'}};

// Footer of the look-up card; each row is 65 columns, so overlaid at column 5 it fills columns 5
// to 69, the span the tests check from row 21 to row 22.
const FormPicture kCardFooter = {
    {
        "                      Previous Menu <ESCAPE>                     ",
        "         Next Record <PAGE DOWN>   Previous Record <PAGE UP>     ",
    },
    {
        "wwwwwwwwwwwwwwwwwwwwwwrrrrrrrrrrrrrrrrrrrrrrwwwwwwwwwwwwwwwwwwwww",
        "wwwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrwwwww",
    },
};

// Edit-screen footer: Escape quits editing and Enter saves, with the same paging row as the card.
const FormPicture kEditFooter = {
    {
        "            Quit Editing <ESCAPE>   Save Changes <ENTER>         ",
        "         Next Record <PAGE DOWN>   Previous Record <PAGE UP>     ",
    },
    {
        "wwwwwwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrwwwwwwwww",
        "wwwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrwwwww",
    },
};

// New-name footer: the card's Escape caption with an added save key, one column further right than
// the edit footer's top row ends.
const FormPicture kNewNameFooter = {
    {
        "            Previous Menu <ESCAPE>   Save Changes <ENTER>        ",
        "         Next Record <PAGE DOWN>   Previous Record <PAGE UP>     ",
    },
    {
        "wwwwwwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrwwwwwwww",
        "wwwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrwwwww",
    },
};

// Both rows blanked in the footer's colour, the notice below.
const FormPicture kEndOfFileNotice = {
    {
        "                                                                 ",
        "             You Are At The End Of The File, Hit Any Key.        ",
    },
    {
        "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr",
        "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr",
    },
};

// Returns a whole-screen picture; values that are shorter than their field leave the blank form's
// spaces after them, and empty vectors or strings leave those cells untouched.
FormPicture name_form(const FormPicture& footer, const FormValues& values) {
  // Works on a copy, so kBlankForm stays blank for every later call.
  FormPicture form = kBlankForm;
  // The footer is the only overlay whose text and colours both go over the form, rows 21 and 22
  // from column 5.
  form.text = overlaid(form.text, 21, 5, footer.text);
  form.colours = overlaid(form.colours, 21, 5, footer.colours);
  // Values change only text: their cells are already 'v' in the blank colours, so the expected
  // colour does not depend on what the record holds. The twelve address lines land on rows 3 to 14
  // from column 17, the six keywords on rows 5 to 10 from column 56, and the three notes on rows
  // 17 to 19 from column 15.
  form.text = overlaid(form.text, 3, 17, values.address);
  form.text = overlaid(form.text, 5, 56, values.keywords);
  form.text = overlaid(form.text, 17, 15, values.notes);
  // The counter, e.g. "      7/120", is 11 characters wide and spans columns 56 to 66 of row 14
  // inside the RECORD # box. An empty counter_colours, as in the record-6 check, keeps the blank
  // form's 'w' there.
  form.text = overlaid(form.text, 14, 56, {values.counter});
  form.colours = overlaid(form.colours, 14, 56, {values.counter_colours});
  return form;
}

}  // namespace kd::flows_test
