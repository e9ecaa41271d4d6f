// What the real terminal makes of typed characters, and the key sequences it teaches its
// terminal library.
#include "platform/terminal/key_sequences.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/terminal/keys.h"

namespace kd {
namespace {

TEST(KeyOfCharacter, TypedCharactersBecomeKeyCodes) {
  struct Case {
    const char* what;
    char32_t ch;
    int code;
  };
  for (const Case& c : {
           Case{"Ctrl-Space is no key", 0, key::kNone},
           Case{"line feed is Enter", 10, key::kEnter},
           Case{"carriage return is Enter", 13, key::kEnter},
           Case{"BS is Backspace", 8, key::kBackspace},
           Case{"DEL is Backspace", 127, key::kBackspace},
           Case{"Ctrl-C is itself (PgDn), never a signal", 3, key::kPgDn},
           Case{"Esc is itself", 27, key::kEsc},
           Case{"ASCII is itself", U'a', 'a'},
           Case{"e acute is its code page byte", U'\u00e9', 130},
           Case{"light shade", U'\u2591', 176},
           Case{"no-break space is the last byte", U'\u00a0', 255},
           Case{"a picture whose byte is a control code is refused", U'\u263a', key::kNone},
           Case{"the house, byte 127, is refused", U'\u2302', key::kNone},
           Case{"outside the code page is refused", U'\u20ac', key::kNone},
       }) {
    EXPECT_EQ(key_of_character(c.ch), c.code) << c.what;
  }
}

// Every key that a terminal sends as a sequence has one row, and no sequence is taught
// for two keys: one of them would never arrive.
TEST(KeySequences, OneRowEachKeyAndEverySequenceOnce) {
  // The movement and editing keys, Ctrl with movement keys, F1, and F2 to F10.
  std::set<int> keys = {key::kUp,       key::kDown,    key::kLeft,     key::kRight,
                        key::kHome,     key::kEnd,     key::kIns,      key::kDel,
                        key::kPgUp,     key::kPgDn,    key::kCtrlLeft, key::kCtrlRight,
                        key::kCtrlHome, key::kCtrlEnd, key::kCtrlPgUp, key::kCtrlPgDn,
                        key::kF1};
  for (int f = key::kF2; f >= key::kF10; --f) keys.insert(f);
  std::set<int> rows;
  std::set<std::string> sequences;
  for (const KeySequences& k : key_sequences()) {
    EXPECT_TRUE(rows.insert(k.code).second) << "two rows for key " << k.code;
    for (const char* seq : k.sequences) {
      if (seq == nullptr) continue;
      EXPECT_EQ(seq[0], '\x1b') << "key " << k.code;
      EXPECT_TRUE(sequences.insert(seq).second) << "taught twice: " << (seq + 1);
    }
  }
  EXPECT_EQ(rows, keys);
}

}  // namespace
}  // namespace kd
