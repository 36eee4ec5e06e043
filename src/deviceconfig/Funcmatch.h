#pragma once

// The 4-byte device action A0 A1 A2 A3 a key holds. The keyboard stores one per key code
// (Funcmatch, below); the mouse has its own table for its buttons and shares the action of
// a key that plays a user macro (MacroKeyAction).
//
//   255                        00 00 00 00   no function
//   181-183, 205, 233, 234     04 u 00 00    consumer usage u
//   241                        0C 01 00 00   Fn
//   any other code below 255   02 code 00 00 keyboard usage (0 included)
//   300-328, 387-554, 480-491  the program's functions: power, wheel, lighting, profiles,
//                              consumer usages (04 low high 00), locks (0D), OS mode (0E)
//   603-606, 608, 609, 623     0A 00 k 00    built-in functions, k = the request block's key
//                              index (low byte)
//   700 and above              0A loop memId 00, a user macro (MacroKeyAction)
//   every other code           00 00 00 00

#include <array>
#include <cstdint>

namespace zorv {

using KeyAction = std::array<uint8_t, 4>;

// The action of a code that is not a user macro. For a code of 700 or more the result is
// 00 00 00 00: the macro's action needs the macro (MacroKeyAction).
KeyAction FuncmatchAction(int code, uint16_t blockKeyIndex);

// The action of a key that plays a user macro: 0A, the loop mode of the macro's repeat type
// (0 and 1 kept, any other value 2), the low byte of the memory id, 00.
KeyAction MacroKeyAction(uint8_t rptType, int memId);

// The place in the preset macro list of a built-in function (603 -> 0, 604 -> 1, 605 -> 3,
// 606 -> 4, 623 -> 5, 608 -> 6, 609 -> 7), or -1 for any other code.
int PresetMacroIndex(int code);

}  // namespace zorv
