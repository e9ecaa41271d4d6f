#pragma once

#include <string>

#include "testing/screen_picture.h"

// The name form as the name card, the deletion card, the edit form and the new-name form
// show it, as whole-screen pictures for the flow tests. One picture holds the form;
// each screen adds its footer, and each record its values and counter.
//
// Colour pictures name the cells by role; each screen's legend gives the roles its bytes:
//   k  black outside the form ("N/N")     w  the boxes' grey ("W/W")
//   l  the frames' light sides ("W+/W")   d  their dark sides ("N+/W")
//   c  the captions ("GR/W")
//   v  the values and the fixed marks (the zip "-", the telephone templates)
//   r  "RECORD #" and the footer          n  the record counter ("N/W")
namespace kd::flows_test {

struct FormPicture {
  testing::Picture text;
  testing::Picture colours;
};

// Each screen's bytes for the roles of the colour pictures.
extern const testing::Legend kCardLegend;     // v "B/W", r "R/W"
extern const testing::Legend kEditLegend;     // v "R/W", r "B/W": the edit form, the deletion card
extern const testing::Legend kNewNameLegend;  // v "N/W" (the counter too), r "R/W"

// Rows 21-22, columns 5-69: the footers of the screens as they are first drawn, and the
// end-of-file notice that takes their place.
extern const FormPicture kCardFooter;  // the name card and the deletion card
extern const FormPicture kEditFooter;
extern const FormPicture kNewNameFooter;
extern const FormPicture kEndOfFileNotice;

// What one record puts on the form. Each row is written from the column named below;
// cells past its end keep what the form has there (blank values, the zip "-", the
// telephone templates).
struct FormValues {
  testing::Picture address;   // rows 3-14 from column 17: names, address, telephones, date
  testing::Picture keywords;  // rows 5-10 from column 56
  testing::Picture notes;     // rows 17-19 from column 15
  std::string counter;        // row 14 from column 56
  std::string counter_colours;
};

// The whole screen (rows 0-24, columns 0-79) of a form with `footer` showing `values`.
FormPicture name_form(const FormPicture& footer, const FormValues& values);

}  // namespace kd::flows_test
