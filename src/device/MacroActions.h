#pragma once

// The fixed action block of one macro: up to 500 actions with the macro's loop mode and
// repeat count. It is what the macro file stores under "macData", what the macro editor
// changes, and what the device writers copy by value into a request block to upload a
// macro. It lives beside the device code because the request blocks carry it; the macro
// model builds on it.

#include <array>
#include <cstdint>

namespace zorv {

// At most this many actions per macro; the arrays always hold this many places.
inline constexpr int kMaxMacroActions = 500;

// The two values of one action: distances of a move, the level of a DPI action, the value
// of an LED action; 0 for keys and buttons.
struct MacroValue {
  uint16_t x = 0;
  uint16_t y = 0;
  bool operator==(const MacroValue&) const = default;
};

struct MacroActions {
  uint8_t rptType = 0;  // loop mode: 0 repeat macRpt times, 1 until released, 2 until pressed again
  uint16_t macRpt = 0;  // repeat count used with loop mode 0
  uint16_t num = 0;     // number of actions, 0 to kMaxMacroActions
  uint16_t numXY = 0;   // bookkeeping counters of some action kinds (written to the macro file)
  uint16_t numWhl = 0;
  uint16_t numCpi = 0;
  uint16_t numMedia = 0;
  uint8_t numLed = 0;
  uint8_t YStepEn = 0;  // kept as stored; nothing sets them
  uint8_t YStep = 0;
  std::array<uint8_t, kMaxMacroActions> macSta{};     // state of action i
  std::array<uint8_t, kMaxMacroActions> macVal{};     // action code of action i
  std::array<MacroValue, kMaxMacroActions> extVal{};  // values of action i
  std::array<uint32_t, kMaxMacroActions> macDly{};    // delay after action i, in milliseconds

  bool operator==(const MacroActions&) const = default;
};

}  // namespace zorv
