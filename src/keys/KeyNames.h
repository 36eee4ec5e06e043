#pragma once

// Key names: what a key code, a usage or a scan code is called on screen. Keys that give
// a character are named by it (upper-cased) in the keyboard layout; other keys have fixed
// English names, and the program's own functions fixed names of their own.

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "keys/MasterKeyTable.h"
#include "platform/KeyboardLayout.h"

namespace zorv {

inline constexpr std::string_view kUnknownKeyName = "Unknown Key";

struct KeyNameRecord {
  std::string itemName;     // the code's value button in the key-setting panel
  std::string displayName;  // the text shown for the code
  bool operator==(const KeyNameRecord&) const = default;
};

// Key code -> its names; filled once at start-up, read-only afterwards.
using KeyNameMap = std::map<int, KeyNameRecord>;

// Scan code (ScanCodes.h) -> display name: the character the layout gives for the key
// with no modifier, upper-cased, unless the key always keeps its fixed name (Esc,
// Backspace, Tab, Enter, Space, Num *, Num -, Num +, Scroll Lock, Print Screen);
// otherwise the key's fixed name; otherwise "Unknown Key".
std::string ScanToKeyName(int scan, const KeyboardLayout& layout);
// The same in the current keyboard layout (CurrentKeyboardLayout()).
std::string ScanToKeyName(int scan);

// Fills the map: first every usage 0..239 that has a name (itemName
// "ItemValue0x%02X_<name>"), then the fixed rows of the program's functions. A code
// already present is never replaced.
void BuildKeyNameMap(KeyNameMap& names, const KeyboardLayout& layout);
// The same in the current keyboard layout.
void BuildKeyNameMap(KeyNameMap& names);

// Key code -> display name. A code of 256 or more that is the "number" of an extended key
// (the first in name order) is named as that key's "map" code. "Unknown Key" for a code
// without a name.
std::string GetKeyName(int code, const KeyNameMap& names, const ExtKeyMap& extKeys);

struct FixedScanName {
  int scan;
  std::string_view name;
};
// The 62 fixed names of scan codes.
std::span<const FixedScanName> FixedScanNames();

// The key-setting panel's value button of the Fn key.
inline constexpr const char* kFnValueButton = "ItemValue0xF1_Fn";

struct FixedKeyNameRow {
  int code;
  std::string_view itemName;
  std::string_view displayName;
};
// The 50 fixed rows of the key-name map, in the order they are added.
std::span<const FixedKeyNameRow> FixedKeyNameRows();

}  // namespace zorv
