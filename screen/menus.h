#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kd {

struct Session;

// The three menus. Each draws its full screen of shadowed boxes, lists the caller's item
// texts at their rows, moves a highlight bar with Up and Down (wrapping at the ends) and
// leaves the chosen item number (1 to the item count) in the caller's result variable:
// a digit from "1" up to the item count chooses at once, Enter chooses the highlighted
// item, and in the sub-menus Esc gives 5. Any other key is ignored.
//
// Item texts are the caller's variables: an item whose text does not start with a number
// is rewritten in numbered form ("1. " ahead of the text); one that already does is left
// as it is, so a second call shows a single prefix. The item count is 1 to 9; items
// beyond the span's size are not shown.
//
// On return the screen is blank in the default colours, no GET is pending and the cursor
// is on. MENU_1 shows the date and leaves the on-screen clock running at 21,33.

// The main menu: item texts of 18 characters, no escape key.
void MENU_1(Session& s, int OPNO, std::string_view MENUTITLE, std::span<std::string> OPT,
            int& CHOICE);
// The narrow sub-menu of the look-up, edit and delete flows: item texts of 21 characters.
void MENU_2(Session& s, int OPNO_2, std::string_view MENUTITLE_, std::span<std::string> OPT_2,
            int& PICK);
// The wide sub-menu of the export flow: item texts of 41 characters.
void MENU_3(Session& s, int OPNO_3, std::string_view MENUTITLE_, std::span<std::string> OPT_3,
            int& PICK);

}  // namespace kd
