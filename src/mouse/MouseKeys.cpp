// Mouse key names and numbers, the function names, and the key texts and defaults.

#include "mouse/MouseConfigModel.h"

namespace zorv {
namespace {

// Reads the number that follows prefix. It gives -1 when the prefix differs, when nothing or more
// than three characters follow it, or when one of those is no digit. "7" gives 7 and "012" gives
// 12; the limit of three digits keeps the result at 999 or less, so the int cannot overflow.
int NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 3 ||
      name.substr(0, prefix.size()) != prefix) {
    return -1;
  }
  int n = 0;
  for (const char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::string MouseKeyName(int n) { return std::string(kMouseKeyPrefix) + std::to_string(n); }

// A key and its mark with the same number give the same result, since the mark prefix is tried
// when the key prefix does not fit. The result is -1 for other names and can be as high as 999, so
// callers have to check it against their own key count before indexing.
int MouseKeyNumber(std::string_view controlName) {
  const int key = NumberAfter(controlName, kMouseKeyPrefix);
  return key >= 0 ? key : NumberAfter(controlName, kMouseMarkPrefix);
}

MouseKeyNameMap DefaultMouseKeyNames() {
  struct Name {
    int code;
    const char* item;  // the list item's name after "ItemValue<code>_"
    const char* text;
  };
  static const Name kNames[] = {
      {0, "Disable", "Disable"},
      {1, "LeftClick", "Left Click"},
      {2, "MiddleClick", "Middle Click"},
      {3, "RightClick", "Right Click"},
      {4, "Back", "Back"},
      {5, "Forward", "Forward"},
      {6, "DpiLoop", "DPI Loop"},
      {10, "ReportRate", "Report Rate"},
      {11, "DpiUp", "DPI +"},
      {12, "DpiDown", "DPI -"},
      {16, "Lighting4", "Lighting on/off"},
      {17, "Lighting2", "Previous lighting mode"},
      {20, "Lighting1", "Next lighting mode"},
      {21, "LightingKey", "Next lighting mode"},
      {22, "ProfileLoop", "Profile Loop"},
      {23, "Profile1", "Profile 1"},
      {24, "Profile2", "Profile 2"},
      {25, "Profile3", "Profile 3"},
      {26, "Profile4", "Profile 4"},
      {27, "Power", "Power"},
      {28, "Sleep", "Sleep"},
      {29, "Home", "Home"},
      {30, "MediaPlayer", "Media Player"},
      {31, "Mail", "Mail"},
      {32, "VolumeUp", "Volume +"},
      {33, "VolumeDown", "Volume -"},
      {34, "PreviousTrack", "Previous Track"},
      {35, "NextTrack", "Next Track"},
      {36, "Mute", "Mute"},
      {37, "PlayPause", "Play/Pause"},
      {38, "Calculator", "Calculator"},
      {39, "Stop", "Stop"},
      {50, "NextProfile", "Next Profile"},
      {51, "PreviousProfile", "Previous Profile"},
      {52, "Wake", "Wake"},
      {53, "Lighting3", "Lighting mode loop"},
      {100, "PresetB0", "Shortcut B0"},
      {101, "PresetB1", "Shortcut B1"},
      {102, "Fire", "Fire Key"},
      {103, "PresetA0", "Shortcut A0"},
      {104, "PresetA1", "Shortcut A1"},
      {105, "PresetA2", "Shortcut A2"},
      {106, "PresetA3", "Shortcut A3"},
      {107, "PresetA4", "Shortcut A4"},
      {108, "PresetA5", "Shortcut A5"},
      {109, "PresetA6", "Shortcut A6"},
      {110, "PresetA7", "Shortcut A7"},
  };
  MouseKeyNameMap map;
  for (const Name& n : kNames) {
    // Code 6, for instance, gets the item name "ItemValue6_DpiLoop" and the text "DPI Loop". A
    // code listed twice would keep its last row.
    map[n.code] = {"ItemValue" + std::to_string(n.code) + "_" + n.item, n.text};
  }
  return map;
}

MouseKeyMap MouseConfigModel::KeyTemplate() {
  MouseKeyMap keys;
  // Names come from MouseKeyName, so MouseKeyNumber can turn each one back into its index.
  for (int n = 0; n < kMousePageKeys; ++n) keys[MouseKeyName(n)] = MouseKeyEntry{0, 0, "InitNull", {}, {}};
  return keys;
}

// Looks in the model's keyNames, not in the built-in table, so replaced names take effect here. A
// code without an entry gives kUnknownKeyText rather than an empty label.
std::string MouseConfigModel::MouseKeyDisplayName(int code) const {
  const auto it = keyNames.find(code);
  return it == keyNames.end() ? std::string(kUnknownKeyText) : it->second.text;
}

std::string MouseConfigModel::MouseKeyItemName(int code) const {
  const auto it = keyNames.find(code);
  return it == keyNames.end() ? std::string(kUnknownKeyText) : it->second.itemName;
}

// Derives the text and the default code of each entry again from its code and its name, over all
// key maps. Run it after codes, keyNames or defaultFunctions change, or the entries keep stale
// values.
void MouseConfigModel::RefreshMouseKeyDefaults() {
  for (MouseKeyMap& map : keyMaps) {
    for (auto& [name, entry] : map) {
      entry.text = MouseKeyDisplayName(entry.code);
      const int n = MouseKeyNumber(name);
      // The range is tested before the cast: -1 would become a huge index. A name without a
      // number, or with one the device has no key for, falls back to 0, which is "Disable" in the
      // built-in names.
      entry.defaultCode = n >= 0 && n < kMouseDeviceKeys ? defaultFunctions[static_cast<size_t>(n)] : 0;
    }
  }
}

}  // namespace zorv
