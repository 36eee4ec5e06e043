#pragma once

// Input report 5 of the simulated devices as the tests push them (SimulatedDevice::
// PushInputReport): the keyboard's key matrix and the mouse's buttons.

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

// Input report 5 of the mouse: buttons (bit b: button b down), profile byte and DPI stage.
inline std::vector<uint8_t> MouseButtons(uint16_t buttons, uint8_t profile, uint8_t stage) {
  return {5, 1, static_cast<uint8_t>(buttons & 0xFF), static_cast<uint8_t>(buttons >> 8), 0, 0, profile, 0, stage,
          0};
}

}  // namespace zorv::test
