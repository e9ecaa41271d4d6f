#pragma once

#include <array>
#include <span>

// What a terminal sends for the keys of the key table (keys.h), for a back end to teach
// its terminal library where a terminal type's description lacks them; and the key code
// of a typed character.
namespace kd {

struct KeySequences {
  int code;                // the key (keys.h)
  const char* capability;  // the terminfo extended name of its sequence; null for none
  // Its sequences on the usual terminals, tried when the description names none; unused
  // places are null.
  std::array<const char*, 4> sequences;
};

// The Ctrl-modified movement keys first, then the plain movement and editing keys and
// F1-F10, in the order they are to be taught.
std::span<const KeySequences> key_sequences();

// The key code of a typed character (Unicode), key::kNone when it is no key: Enter for
// CR and LF, Backspace for BS and DEL, other ASCII as itself (control keys included),
// every other character as its code page 437 byte when that byte is printable. A
// character whose byte is a control code (the PC's pictures such as U+263A) is refused
// like one outside the code page, so that it never reads as a movement key.
int key_of_character(char32_t ch);

}  // namespace kd
