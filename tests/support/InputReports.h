#pragma once

// Input report 5 of the simulated devices as the tests push them (SimulatedDevice::
// PushInputReport): the keyboard's key matrix and status, and the mouse's buttons.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zorv::test {

// Input report 5 of the keyboard with the keys at the matrix places `down` pressed.
inline std::vector<uint8_t> KeyboardKeys(std::initializer_list<int> down) {
  std::vector<uint8_t> r(22, 0);
  r[0] = 5;
  for (const int place : down) r[2 + place / 8] |= static_cast<uint8_t>(1 << (place % 8));
  return r;
}

// Input report 5 of the keyboard with its status: it is on `slot` with the lighting mode whose
// device mode number is `deviceMode` (not reset).
inline std::vector<uint8_t> KeyboardStatus(uint8_t slot, uint8_t deviceMode) {
  std::vector<uint8_t> r(22, 0);
  r[0] = 5;
  r[1] = 0x30;
  r[3] = slot;
  r[4] = deviceMode;
  return r;
}

// Input report 5 of the keyboard with its status: it was reset.
inline std::vector<uint8_t> KeyboardReset() {
  std::vector<uint8_t> r(22, 0);
  r[0] = 5;
  r[1] = 0x30;
  r[2] = 1;
  return r;
}

// Input report 5 of the mouse: buttons (bit b: button b down), profile byte and DPI stage.
inline std::vector<uint8_t> MouseButtons(uint16_t buttons, uint8_t profile, uint8_t stage) {
  return {5, 1, static_cast<uint8_t>(buttons & 0xFF), static_cast<uint8_t>(buttons >> 8), 0, 0, profile, 0, stage,
          0};
}

}  // namespace zorv::test
