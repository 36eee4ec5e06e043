#include "keys/KeyCodes.h"

namespace zorv {

KeyCodeClass ClassifyKeyCode(int code) {
  if (code >= kKeyCodeMacro) return KeyCodeClass::Macro;
  if (code >= 300) return KeyCodeClass::SpecialFunction;
  switch (code) {
    case 181:  // next track
    case 182:  // previous track
    case 183:  // stop
    case 205:  // play/pause
    case 233:  // volume up
    case 234:  // volume down
    case kKeyCodeNoFunction:
      return KeyCodeClass::SpecialFunction;
    default:
      return KeyCodeClass::Keyboard;
  }
}

}  // namespace zorv
