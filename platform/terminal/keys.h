#pragma once

// Key codes as the program sees them. Printable keys give their code page 437 byte;
// the editing and movement keys give the PC control codes below (so Ctrl-C reads as
// PgDn and Ctrl-Z as Ctrl-Left: they are keys, never signals).
namespace kd::key {

inline constexpr int kNone = 0;
inline constexpr int kHome = 1;
inline constexpr int kCtrlRight = 2;
inline constexpr int kPgDn = 3;
inline constexpr int kRight = 4;
inline constexpr int kUp = 5;
inline constexpr int kEnd = 6;
inline constexpr int kDel = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kPgUp = 18;
inline constexpr int kLeft = 19;
inline constexpr int kCtrlT = 20;
inline constexpr int kCtrlU = 21;
inline constexpr int kIns = 22;
inline constexpr int kCtrlEnd = 23;  // also Ctrl-W
inline constexpr int kCtrlW = 23;
inline constexpr int kDown = 24;
inline constexpr int kCtrlY = 25;
inline constexpr int kCtrlLeft = 26;
inline constexpr int kEsc = 27;
inline constexpr int kF1 = 28;
inline constexpr int kCtrlHome = 29;
inline constexpr int kCtrlPgDn = 30;
inline constexpr int kCtrlPgUp = 31;
// F2 to F10 are -1 to -9.
inline constexpr int kF2 = -1;
inline constexpr int kF10 = -9;

constexpr bool is_function_key(int code) { return code == kF1 || (code <= kF2 && code >= kF10); }
constexpr bool is_printable(int code) { return code >= 32 && code <= 255 && code != 127; }

}  // namespace kd::key
