/*
 * Shows address entries on the name form. open_name_card draws the empty form with the cursor and
 * century off, the caller's seek positions the table, and page_name_card fills in the values and
 * pages until Esc. KD_LOOK3 seeks the upper-cased search text in the current name index; KD_LOOK4
 * seeks the picked link number.
 */
#include "flows/name_card.h"

#include "flows/lookup.h"
#include "platform/terminal/keys.h"
#include "screen/session.h"

namespace kd {

void open_name_card(Session& s, const NameCardStyle& style) {
  Terminal& t = s.term;
  t.set_century(false);
  t.set_cursor(false);
  t.set_colour("N/N");
  t.clear();
  draw_name_form(s, style.form);
}

void page_name_card(Session& s, const NameCardStyle& style, std::string_view MEDIT,
                    const std::function<void(Session&)>& on_escape) {
  Terminal& t = s.term;
  RecordStore& store = s.store;
  // End of file straight after the seek means no key matched.
  if (store.eof()) {
    show_name_not_found(s, search_text(MEDIT));
    t.pause();
  } else {
    t.set_colour(style.values);
    while (!store.eof()) {
      show_name_values(s);
      t.set_colour("N/W");
      show_record_counter(s);
      // Black on black: a printable key that the pause echoes stays invisible.
      t.set_colour("N/N");
      // Every key, including unlisted ones, shows the same entry again through the loop.
      const int key = t.pause();
      t.set_colour(style.values);
      if (key == key::kEsc) {
        if (on_escape) on_escape(s);
        break;
      }
      if (key == key::kPgDn) {
        store.skip(1);
      } else if (key == key::kPgUp) {
        store.skip(-1);
      }
      if (store.eof()) {
        show_end_of_file(s, style.form);
        // Steps back from end of file so the loop shows the last entry again instead of ending.
        store.skip(-1);
        t.set_colour("N/N,N/N");
        t.pause();  // only closes the notice: even Esc does not leave the card here
        restore_footer(s, style.form);
        t.set_colour(style.values);
      }
    }
  }
  // Reached after the not-found box, after Esc and after the loop, so every way out restores both
  // settings.
  t.set_cursor(true);
  t.set_century(true);
}

void KD_LOOK3(Session& s, std::string_view MEDIT) {
  open_name_card(s, kLookUpCardStyle);
  s.store.seek(search_text(MEDIT));
  page_name_card(s, kLookUpCardStyle, MEDIT);
}

void KD_LOOK4(Session& s, std::string_view MEDIT) {
  open_name_card(s, kLookUpCardStyle);
  s.store.seek(s.XCOMMON);
  page_name_card(s, kLookUpCardStyle, MEDIT);
}

}  // namespace kd
