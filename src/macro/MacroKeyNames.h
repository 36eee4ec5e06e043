#pragma once

#include <cstdint>
#include <string>

namespace zorv {

// The display name of a macro action's key code (a HID usage, or a mouse-button action
// code): the name of its scan code in the keyboard layout, "Unknown Key" when it has none.
std::string MacroKeyName(uint8_t code);

}  // namespace zorv
