/*
 * Runs the program: the title screen, two settings, the keyword table opened in area A and the
 * address table in B, then a menu loop calling one flow per choice until Quit, and a farewell line
 * before all tables close.
 */
#include "app/kardolin.h"

#include <array>
#include <string>

#include "app/kd_intro.h"
#include "data/recovery.h"
#include "data/tables.h"
#include "flows/flows.h"
#include "screen/clock.h"
#include "screen/menus.h"
#include "screen/session.h"

namespace kd {
namespace {

// Items are padded with blanks to one width; the sixth, Quit, is the one whose number ends the
// loop.
constexpr std::array<std::string_view, 6> kMainItems = {"Look Up Names     ", "Edit Names        ",
                                                        "Add A New Name    ", "Delete Names      ",
                                                        "Export Data       ", "Quit              "};
constexpr std::string_view kMainTitle = "Kardolin Address Manager / Version 1.4";

void stop_clock(Session& s) { CLOCK(s, 0, 21, 33, 94); }

}  // namespace

void KARDOLIN(Session& s) {
  Terminal& t = s.term;
  RecordStore& store = s.store;

  KD_INTRO(s);

  t.set_century(true);
  store.set_hide_deleted(true);

  create_missing_tables(store);
  store.select(Area::kA);
  store.open_table(kKeywordTable);
  store.select(Area::kB);
  store.open_table(kAddressTable);
  // A change cut off in an earlier run is mended before any index is used.
  recover_cut_off_change(s);

  // The loop ends only when MENU_1 sets CHOICE to 6; a starting 0, or any value outside 1 to 6,
  // shows the menu again.
  int OPTIONS = 6;
  int CHOICE = 0;
  std::array<std::string, 6> OPT;
  std::string THISTITLE;
  while (CHOICE != OPTIONS) {
    // Items, count and title are refilled on each pass because MENU_1 receives them and may change
    // them.
    for (std::size_t i = 0; i < OPT.size(); ++i) OPT[i] = std::string(kMainItems[i]);
    OPTIONS = 6;
    THISTITLE = std::string(kMainTitle);
    MENU_1(s, OPTIONS, THISTITLE, OPT, CHOICE);
    if (CHOICE >= 1 && CHOICE <= 5) {
      stop_clock(s);
      switch (CHOICE) {
        case 1:
          KD_LOOK1(s);
          break;
        case 2:
          KD_EDIT1(s);
          break;
        case 3:
          KD_ADD1(s);
          break;
        case 4:
          KD_DELE1(s);
          break;
        case 5:
          KD_XPORT(s);
          break;
        default:
          break;
      }
    }
  }

  stop_clock(s);
  t.clear();
  t.set_colour("G+/N");
  t.line_out("Thanks For Using Kardolin!");
  t.set_colour("");
  store.close_all();
}

}  // namespace kd
