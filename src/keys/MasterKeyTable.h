#pragma once

// The master key table: every known keyboard-page button with its default code, the
// template of every key map of a keyboard model. A model adds buttons of its own, the
// extended keys, through Config/ExtKeys.json in its device folder:
//   {"ExtKeys": [{"name": "btn_KBKey_...", "number": 1001, "map": 4}, ...]}
// "number" is the extended button's default code; "map" is the code whose display name
// is shown for it.

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "keys/KeyCodes.h"

namespace zorv {

// Fixed buttons the program names for a role of their own: Esc and keypad Enter bound the
// key area, keypad 1 stands for a slot button in the key-setting panel, Fn keeps its function
// on the Fn layer.
inline constexpr const char* kEscButton = "btn_KBKey_Esc";
inline constexpr const char* kKeyPadEnterButton = "btn_KBKey_KeyPadEnter";
inline constexpr const char* kKeyPad1Button = "btn_KBKey_KeyPad1";
inline constexpr const char* kFnButton = "btn_KBKey_Fn";

struct FixedKeyRow {
  std::string_view name;  // button control name, "btn_KBKey_" + suffix
  int code;               // the button's default code
};

// The 236 fixed buttons in code order.
std::span<const FixedKeyRow> FixedKeyRows();

struct ExtKeyEntry {
  int number = 0;  // the extended button's default code
  int map = 0;     // the code whose display name stands for `number`
  bool operator==(const ExtKeyEntry&) const = default;
};

// Extended keys by button control name, ordered like a key map.
using ExtKeyMap = std::map<std::string, ExtKeyEntry, Utf16Order>;

enum class ExtKeysLoad {
  Loaded,        // the file was read; the map holds its entries (empty without "ExtKeys")
  NoFile,        // the model has no ExtKeys.json: the map is now empty
  Unreadable,    // the file exists but cannot be read: the map is unchanged
  InvalidJson,   // the file is not valid JSON: the map is unchanged
  InvalidEntry,  // an entry lacks "name", "number" or "map" or has a wrong type: the map
                 // holds the entries before it
};

// Reads deviceFolder/Config/ExtKeys.json into `extKeys`. Entries go in file order and
// the first entry of a name wins. Every outcome but Loaded and NoFile is logged.
ExtKeysLoad LoadExtKeys(const std::filesystem::path& deviceFolder, ExtKeyMap& extKeys);

// Rebuilds the master key table: a fresh KeySetting for each fixed row (default and
// base-layer code = the row's code), then one for each extended key in name order
// (default code = its number, base-layer code 11111). A name already present keeps its
// row, so an extended key never replaces a fixed button. Texts are empty, the Fn code
// and the macro-memory ids 0.
void InitKBKeyTable(KeyMap& masterKeyTable, const ExtKeyMap& extKeys);

}  // namespace zorv
