#include "platform/terminal/key_sequences.h"

#include "platform/terminal/cp437.h"
#include "platform/terminal/keys.h"

namespace kd {
namespace {

// The sequences of xterm (normal and application modes), tmux and screen, older xterm,
// rxvt and the Linux console.
constexpr std::array<KeySequences, 26> kKeySequences = {{
    // Ctrl with a movement key: the terminfo extended name, then the usual sequences.
    {key::kCtrlLeft, "kLFT5", {"\x1b[1;5D", "\x1b[5D", "\x1bOd"}},
    {key::kCtrlRight, "kRIT5", {"\x1b[1;5C", "\x1b[5C", "\x1bOc"}},
    {key::kCtrlHome, "kHOM5", {"\x1b[1;5H", "\x1b[7^"}},
    {key::kCtrlEnd, "kEND5", {"\x1b[1;5F", "\x1b[8^"}},
    {key::kCtrlPgUp, "kPRV5", {"\x1b[5;5~", "\x1b[5^"}},
    {key::kCtrlPgDn, "kNXT5", {"\x1b[6;5~", "\x1b[6^"}},
    // The plain keys.
    {key::kUp, nullptr, {"\x1b[A", "\x1bOA"}},
    {key::kDown, nullptr, {"\x1b[B", "\x1bOB"}},
    {key::kRight, nullptr, {"\x1b[C", "\x1bOC"}},
    {key::kLeft, nullptr, {"\x1b[D", "\x1bOD"}},
    {key::kHome, nullptr, {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}},
    {key::kEnd, nullptr, {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}},
    {key::kIns, nullptr, {"\x1b[2~"}},
    {key::kDel, nullptr, {"\x1b[3~"}},
    {key::kPgUp, nullptr, {"\x1b[5~"}},
    {key::kPgDn, nullptr, {"\x1b[6~"}},
    {key::kF1, nullptr, {"\x1bOP", "\x1b[11~", "\x1b[[A"}},
    {key::kF2, nullptr, {"\x1bOQ", "\x1b[12~", "\x1b[[B"}},
    {key::kF2 - 1, nullptr, {"\x1bOR", "\x1b[13~", "\x1b[[C"}},  // F3
    {key::kF2 - 2, nullptr, {"\x1bOS", "\x1b[14~", "\x1b[[D"}},  // F4
    {key::kF2 - 3, nullptr, {"\x1b[15~", "\x1b[[E"}},            // F5
    {key::kF2 - 4, nullptr, {"\x1b[17~"}},                       // F6
    {key::kF2 - 5, nullptr, {"\x1b[18~"}},                       // F7
    {key::kF2 - 6, nullptr, {"\x1b[19~"}},                       // F8
    {key::kF2 - 7, nullptr, {"\x1b[20~"}},                       // F9
    {key::kF10, nullptr, {"\x1b[21~"}},
}};

}  // namespace

std::span<const KeySequences> key_sequences() { return kKeySequences; }

int key_of_character(char32_t ch) {
  switch (ch) {
    case 0:
      return key::kNone;  // Ctrl-Space: no key of the table
    case 10:
    case 13:
      return key::kEnter;
    case 8:
    case 127:
      return key::kBackspace;
    default:
      break;
  }
  if (ch < 0x7F) return static_cast<int>(ch);
  const auto byte = unicode_to_cp437(ch);
  if (byte && key::is_printable(*byte)) return *byte;
  return key::kNone;
}

}  // namespace kd
