#pragma once

#include <string_view>

namespace kd {

struct Session;

struct Region {
  int top;
  int left;
  int bottom;
  int right;
};

// The panel of a message box or question: a black shadow ("N/N") and the body blanked
// with SCROLL, then a double frame in the body's colour. The colour stays at `colour`.
void message_panel(Session& s, const Region& shadow, std::string_view colour, const Region& body,
                   const Region& frame);

}  // namespace kd
