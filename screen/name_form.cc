/*
 * Draws the name form that several screens share and fills it from the current record.
 * draw_name_form lays out the boxes, captions, marks and footer, and leaves the footer colour in
 * force. show_name_values and show_record_counter then write over that layout in whatever standard
 * colour the caller has set, because they set none of their own. The two footer helpers switch the
 * bottom two rows between the paging texts and the end-of-file notice.
 */
#include "screen/name_form.h"

#include <string>

#include "platform/terminal/date.h"
#include "screen/boxes.h"
#include "screen/message_box.h"
#include "screen/session.h"

namespace kd {
namespace {

// A fixed label and its screen position; the whole table is said in one pass in "GR/W".
struct Caption {
  int row;
  int col;
  std::string_view text;
};

// The left-panel labels are right-aligned to end at column 13, which leaves columns 14-16 free
// before the values at 17; the entries at column 52 number the six keyword rows.
constexpr std::array<Caption, 20> kCaptions = {{
    {3, 4, "   COMPANY"},  {4, 4, "FIRST NAME"},  {5, 4, " LAST NAME"},  {6, 4, " ADDRESS 1"},
    {7, 4, " ADDRESS 2"},  {8, 4, "      CITY"},  {9, 4, "     STATE"},  {10, 4, "       ZIP"},
    {11, 4, "PH#1/DESC."}, {12, 4, "PH#2/DESC."}, {13, 4, "PH#3/DESC."}, {14, 4, "   UPDATED"},
    {17, 7, "NOTES"},      {3, 59, "KEYWORDS"},   {5, 52, "1"},          {6, 52, "2"},
    {7, 52, "3"},          {8, 52, "4"},          {9, 52, "5"},          {10, 52, "6"},
}};

// The telephone template: "(" at column 17, ")" at 21, "-" at 26, "/" at 32.
constexpr std::string_view kPhoneTemplate = "(   )    -     /";

// The footer rows are cleared from column 5 over 65 columns.
constexpr int kFooterBlankCol = 5;
// Covers columns 5 to 69, which takes in every footer text written from column 14, 17 or 18.
constexpr std::size_t kFooterBlankWidth = 65;

void blank_footer_rows(Terminal& t) {
  const std::string blanks(kFooterBlankWidth, ' ');
  t.say(21, kFooterBlankCol, blanks);
  t.say(22, kFooterBlankCol, blanks);
}

void say_footer_texts(Terminal& t, const NameFormStyle& style) {
  t.say(21, style.escape_line.col, style.escape_line.text);
  t.say(22, 14, kPagingLine);
}

}  // namespace

void draw_name_form(Session& s, const NameFormStyle& style) {
  Terminal& t = s.term;
  OUTBOX(s, 1, 1, 23, 78);
  INBOX(s, 2, 14, 15, 49);
  INBOX(s, 4, 53, 11, 74);
  INBOX(s, 16, 12, 20, 67);
  OUTBOX(s, 12, 54, 15, 73);

  t.set_colour("GR/W");
  for (const Caption& c : kCaptions) t.say(c.row, c.col, c.text);
  t.set_colour(style.record_caption);
  t.say(13, 60, "RECORD #");

  t.set_colour(style.marks);
  t.say(10, 22, "-");
  // The values at columns 18, 23, 27 and 34 fall into this template's gaps between "(", ")", "-"
  // and "/".
  for (int row = 11; row <= 13; ++row) t.say(row, 17, kPhoneTemplate);

  t.set_colour(style.footer);
  say_footer_texts(t, style);
}

void show_name_values(Session& s) {
  Terminal& t = s.term;
  RecordStore& store = s.store;
  const std::vector<FieldInfo>& fields = store.fields();
  for (const NameFormField& f : kNameFormFields) {
    bool is_date = false;
    // The field's type is found by a linear search of the table's fields. A name the table lacks
    // counts as not a date, so it is said as text.
    for (const FieldInfo& info : fields) {
      if (info.name == f.name) {
        is_date = info.type == 'D';
        break;
      }
    }
    if (is_date) {
      // The stored date is converted for display, which follows the century setting.
      t.say_date(f.row, f.col, date_from_dbf(store.date(f.name)));
    } else {
      const std::string value = store.field(f.name);
      // The value is cut to the field's room so that a wider stored value never runs over the next
      // mark or frame. A shorter value is said as stored, without padding.
      t.say(f.row, f.col, std::string_view(value).substr(0, static_cast<std::size_t>(f.room)));
    }
  }
}

void show_record_counter(Session& s) {
  Terminal& t = s.term;
  // A width of 7 right-aligns the number in columns 56-62; for example, record 42 gives five
  // blanks and then "42", and the "/" at 63 follows it directly.
  t.say_number(14, 56, static_cast<long long>(s.store.recno()), 7);
  t.say(14, 63, "/" + std::to_string(s.store.reccount()));
}

void show_end_of_file(Session& s, const NameFormStyle& style) {
  Terminal& t = s.term;
  t.set_colour(style.footer);
  // The rows are blanked first so that no tail of the longer footer texts is left beside the
  // notice.
  blank_footer_rows(t);
  t.say(22, 18, kEndOfFileText);
}

void restore_footer(Session& s, const NameFormStyle& style) {
  Terminal& t = s.term;
  t.set_colour(style.footer);
  blank_footer_rows(t);
  say_footer_texts(t, style);
}

void show_name_not_found(Session& s, std::string_view sought) {
  Terminal& t = s.term;
  // The shadow sits one row lower and further right than the body, and the frame is one column
  // wider on each side than the body.
  message_panel(s, {7, 17, 10, 62}, "GR+/R", {6, 16, 9, 59}, {6, 15, 9, 60});
  t.set_colour("W+/R");
  t.say(7, 23, "There Is No Name On File Called");
  t.set_colour("BG+/R");
  t.say(8, 23, sought);
}

}  // namespace kd
