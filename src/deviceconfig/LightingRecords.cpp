/*
 * Value-initialised records have empty colour lists, so each is given its seven places.
 */
#include "deviceconfig/LightingRecords.h"

namespace zorv {

LedSet ZeroLedSet() {
  LedSet set{};
  for (LedMode& mode : set) mode.colours.assign(kLedColours, LedColour{});
  return set;
}

}  // namespace zorv
