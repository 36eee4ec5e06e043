#pragma once

// The keyboard's key codes and the per-button record of a key map.
//
// One int names what a keyboard key does, everywhere on the keyboard side:
//   0            not set in this layer (the default map's code of the button stands in)
//   4..164       HID Keyboard/Keypad usages (A .. ExSel), 224..231 the modifiers
//   181..183, 205, 233, 234, 387..554
//                HID Consumer usages under their own numbers (next, previous, stop,
//                play/pause, volume, application launch and browser keys)
//   241          Fn, the layer key
//   255          no function
//   300..623     the program's own functions (power, lighting, profiles, wheel, locks...)
//   700 and up   the key plays a user macro (the key-setting panel stores exactly 700)
//   11111        the first code of an extended button: a macro binding without a macro,
//                replaced by the default map's code at the next refresh of bindings
// Macro action codes, recorder scan codes and mouse function codes are other spaces.

#include <map>
#include <string>
#include <type_traits>

#include "platform/TextHelpers.h"

namespace zorv {

inline constexpr int kKeyCodeNotSet = 0;
inline constexpr int kKeyCodeFn = 241;
inline constexpr int kKeyCodeNoFunction = 255;
inline constexpr int kKeyCodeMacro = 700;
inline constexpr int kKeyCodeExtendedButton = 11111;

// The classes by which the key-setting panel chooses its page and the key page treats a
// code.
enum class KeyCodeClass {
  Keyboard,         // every value that is neither of the two below
  SpecialFunction,  // 300..699, and 181, 182, 183, 205, 233, 234, 255
  Macro,            // 700 and above
};

KeyCodeClass ClassifyKeyCode(int code);
inline bool IsMacroCode(int code) { return code >= kKeyCodeMacro; }
inline bool IsSpecialFunctionCode(int code) { return ClassifyKeyCode(code) == KeyCodeClass::SpecialFunction; }

// The fields of one layer of a KeySetting (see KeySetting::Layer), writable or read-only.
template <bool ReadOnly>
struct KeyLayerFields {
  template <class T>
  using Ref = std::conditional_t<ReadOnly, const T&, T&>;
  Ref<int> code;
  Ref<std::string> grpGuid;
  Ref<std::string> macGuid;
  Ref<std::string> text;
  Ref<int> memMacId;
};
using KeyLayer = KeyLayerFields<false>;
using ConstKeyLayer = KeyLayerFields<true>;

// One button in one key map: the base layer, then the Fn layer. Texts are UTF-8.
struct KeySetting {
  int defaultCode = 0;    // the button's own code (an extended button's "number")
  int keyCode = 0;        // base-layer code
  std::string grpGuid;    // macro group of the base-layer binding; empty when none
  std::string macGuid;    // macro of the base-layer binding; empty when none
  std::string keyText;    // display text of the base-layer function
  int memMacId = 0;       // "MemMacId": device macro-memory id of the base-layer macro; 0 when none
  std::string matrixPos;  // "%d_%d" place in the key matrix, or "Null1" when not in it
  int fnCode = 0;         // Fn-layer code; 0 = not set
  std::string fnGrpGuid;
  std::string fnMacGuid;
  std::string fnText;
  int fnMemMacId = 0;  // "FnMemMacId"

  // The fields of the Fn layer when `fn`, else of the base layer: the one way code that works
  // on either layer reaches them.
  KeyLayer Layer(bool fn) {
    if (fn) return {fnCode, fnGrpGuid, fnMacGuid, fnText, fnMemMacId};
    return {keyCode, grpGuid, macGuid, keyText, memMacId};
  }
  ConstKeyLayer Layer(bool fn) const {
    if (fn) return {fnCode, fnGrpGuid, fnMacGuid, fnText, fnMemMacId};
    return {keyCode, grpGuid, macGuid, keyText, memMacId};
  }

  bool operator==(const KeySetting&) const = default;
};

// A key map: button control name -> KeySetting, in the order of the names compared as
// UTF-16 code units. Every map made from the master key table holds the same names in
// the same order.
using KeyMap = std::map<std::string, KeySetting, Utf16Order>;

}  // namespace zorv
