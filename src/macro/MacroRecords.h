#pragma once

// The macro records: a group of macros, one macro with its actions and where it is bound,
// the row form of one action, the action codes, the limits, and the conversion of the
// editor's action codes into the device's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/MacroActions.h"

namespace zorv {

// Action codes (macVal) of the editor and the macro file.
namespace macro_code {
inline constexpr uint8_t kPause = 0x00;
inline constexpr uint8_t kFirstKey = 0x04;  // keyboard keys by HID usage, 0x04 to 0xE7
inline constexpr uint8_t kLastKey = 0xE7;
inline constexpr uint8_t kLeftButton = 0xF1;
inline constexpr uint8_t kMiddleButton = 0xF2;
inline constexpr uint8_t kRightButton = 0xF3;
inline constexpr uint8_t kButton4 = 0xF4;
inline constexpr uint8_t kButton5 = 0xF5;
inline constexpr uint8_t kMove = 0xF6;
inline constexpr uint8_t kWheel = 0xF7;
inline constexpr uint8_t kDpi = 0xF8;
inline constexpr uint8_t kLed = 0xF9;
inline constexpr uint8_t kMedia = 0xFA;
inline constexpr uint8_t kUnknownKey = 0xFF;  // a key whose scan code has no HID usage
}  // namespace macro_code

// Action states (macSta).
namespace macro_state {
inline constexpr uint8_t kPressed = 1;
inline constexpr uint8_t kReleased = 2;
inline constexpr uint8_t kMoveLeftUp = 3;
inline constexpr uint8_t kMoveLeftDown = 4;
inline constexpr uint8_t kMoveRightUp = 5;
inline constexpr uint8_t kMoveRightDown = 6;
inline constexpr uint8_t kDpiSet = 9;
inline constexpr uint8_t kDpiRestore = 10;
}  // namespace macro_state

// One action as the action list and the action-edit popup show it.
struct MacroActionRow {
  int code = 0;      // macVal
  std::string text;  // UTF-8; for a move it also carries x and y
  int status = 0;    // macSta
  int delay = 0;     // macDly in milliseconds
  bool operator==(const MacroActionRow&) const = default;
};

// One place where a macro is bound: a configuration (for example a profile slot) and a key.
struct MacroBinding {
  std::string Config;
  std::string KeyName;
  bool operator==(const MacroBinding&) const = default;
};

// Bindings by device name, ordered by the name's UTF-16 code units.
using MacroBindings = std::map<std::u16string, std::vector<MacroBinding>>;

struct MacroEntry {
  std::string MacroGuid;
  std::u16string MacroName;
  MacroActions macData;
  int32_t BindKeys = 0;  // number of key bindings that play the macro
  MacroBindings BindKeysInfo;
  bool operator==(const MacroEntry&) const = default;
};

struct MacroGroup {
  std::string GrpGuid;
  std::u16string GrpName;
  std::vector<MacroEntry> MacroInfo;
  // The file's "bEncrypt", present only on groups that came in through an exchange-file
  // import; nothing reads it, it is only written back.
  std::optional<int64_t> bEncrypt;
  bool operator==(const MacroGroup&) const = default;
};

// A macro whose device bytes (header included) take more than this is over the budget the
// editor warns about. It stays below the device's own limit, so a macro within the budget
// is never refused by the device writer.
inline constexpr size_t kMacroByteBudget = 500;

// The device's codes in place of the editor's for actions 0 to num - 1: mouse buttons
// 0xF1-0xF5 become key codes 0xE8, 0xEA, 0xE9, 0xEB, 0xEC, a move 0xF6 becomes 0xFE and a
// DPI action 0xF8 becomes 0xFD. The device writers upload the result; the stored macro
// keeps the editor's codes.
MacroActions RemapMacroCodes(MacroActions actions);

// The longest move, in points, in each direction that the device carries (a signed 16-bit
// distance); the action-edit popup takes no more.
inline constexpr int kMaxMoveDistance = 32767;

enum class MacroDeviceCheck {
  Fits,
  OverBudget,      // the device bytes exceed kMacroByteBudget
  MoveOutOfRange,  // a move distance the device cannot carry (above 32767 in its direction)
  TooManyActions,  // num above kMaxMacroActions
};

// Checks a macro (editor codes) the way the device writer will encode it.
MacroDeviceCheck CheckMacroForDevice(const MacroActions& actions);

// True when the macro exceeds what the device holds: over the byte budget, or holding an
// action the device cannot take (CheckMacroForDevice tells which). A macro without actions
// never does. Every place where a user makes a macro or binds one refuses it by this check.
bool MacroExceedsDevice(const MacroActions& actions);
// The first macro of `group` that exceeds what the device holds; null when every one fits.
// An import that brings such a macro is refused whole, naming it.
const MacroEntry* FirstMacroExceedingDevice(const MacroGroup& group);

// Whether a device takes this macro (editor codes) at all: its byte run can be made and
// stays within the device's limit. A key bound to a macro the device does not take is
// written without a function, never pointing at a macro memory that was not filled.
bool DeviceTakesMacro(const MacroActions& actions);

// The row of action i (0 to kMaxMacroActions - 1): code, state and delay with the row text
// of the action's code. Key names follow the keyboard layout.
MacroActionRow FormatActionRow(const MacroActions& actions, int i);

// Puts a row into action i: code, state (low 8 bits each) and delay; for a move also x and
// y from the row text ("[←]:12,[↓]:5" gives 12 and 5).
void SetActionFromRow(MacroActions& actions, int i, const MacroActionRow& row);

}  // namespace zorv
