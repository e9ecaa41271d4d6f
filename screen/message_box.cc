/*
 * Lays a message panel down in layers: the black shadow first, then the body blanked in the
 * caller's colour, then the frame.
 */
#include "screen/message_box.h"

#include "screen/scroll_pad.h"
#include "screen/session.h"

namespace kd {

void message_panel(Session& s, const Region& shadow, std::string_view colour, const Region& body,
                   const Region& frame) {
  Terminal& t = s.term;
  t.set_colour("N/N");
  SCROLL(s, shadow.top, shadow.left, shadow.bottom, shadow.right, 0);
  t.set_colour(colour);
  // The body is blanked after the shadow so that it covers the part where the two overlap.
  SCROLL(s, body.top, body.left, body.bottom, body.right, 0);
  t.box(frame.top, frame.left, frame.bottom, frame.right, BoxStyle::kDouble);
}

}  // namespace kd
