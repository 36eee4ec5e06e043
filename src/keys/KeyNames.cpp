/*
 * Turns scan codes and key codes into the text shown for them. A scan code is first offered to the
 * keyboard layout and falls back to a fixed name; BuildKeyNameMap sends the usages through that
 * path before it adds the program's own rows. GetKeyName only searches the finished map, so the
 * map has to be built before the first lookup. The map stores the layout's characters as they were
 * at that moment, so a later change of layout shows in it only after another build.
 */
#include "keys/KeyNames.h"

#include <algorithm>
#include <cstdio>

#include "keys/ScanCodes.h"

namespace zorv {
namespace {

// clang-format off
constexpr FixedScanName kFixedScanNames[] = {
    {0x01, "Escape"},      {0x0E, "BackSpace"},    {0x0F, "Tab"},          {0x1C, "Enter"},
    {0x1D, "L-Ctrl"},      {0x2A, "L-Shift"},      {0x35, "/"},            {0x37, "Num *"},
    {0x38, "LAlt-Option"}, {0x39, "Space"},        {0x3A, "Caps Lock"},    {0x3B, "F1"},
    {0x3C, "F2"},          {0x3D, "F3"},           {0x3E, "F4"},           {0x3F, "F5"},
    {0x40, "F6"},          {0x41, "F7"},           {0x42, "F8"},           {0x43, "F9"},
    {0x44, "F10"},         {0x45, "Pause"},        {0x46, "Scroll Lock"},  {0x47, "Num 7"},
    {0x48, "Num 8"},       {0x49, "Num 9"},        {0x4A, "Num -"},        {0x4B, "Num 4"},
    {0x4C, "Num 5"},       {0x4D, "Num 6"},        {0x4E, "Num +"},        {0x4F, "Num 1"},
    {0x50, "Num 2"},       {0x51, "Num 3"},        {0x52, "Num 0"},        {0x53, "Num ."},
    {0x57, "F11"},         {0x58, "F12"},          {0x7E, "Num ."},        {0xF0, "Left Click"},
    {0xF1, "Right Click"}, {0xF2, "Middle Click"}, {0xE01C, "Num Enter"},  {0xE01D, "R-Ctrl"},
    {0xE035, "Num /"},     {0xE036, "R-Shift"},    {0xE037, "Print Screen"}, {0xE038, "RAlt-Option"},
    {0xE045, "Num Lock"},  {0xE047, "Home"},       {0xE048, "\u2191"},     {0xE049, "Page Up"},
    {0xE04B, "\u2190"},    {0xE04D, "\u2192"},     {0xE04F, "End"},        {0xE050, "\u2193"},
    {0xE051, "Page Down"}, {0xE052, "Insert"},     {0xE053, "Delete"},     {0xE05B, "Win-Command"},
    {0xE05C, "R-Win"},     {0xE05D, "App"},
};

// Keys that keep their fixed name even when the layout gives them a character.
constexpr int kAlwaysFixedScans[] = {0x01, 0x0E, 0x0F, 0x1C, 0x37, 0x39, 0x46, 0x4A, 0x4E, 0xE037};

// Item name and display text are separate columns because they can differ: 545 has an item name
// ending in "_Search" but is shown as "WWWSearch". The hex part of an item name is the row's code
// (300 is 0x12C), so the two have to change together.
constexpr FixedKeyNameRow kFixedKeyNameRows[] = {
    {241, kFnValueButton, "Fn"},
    {300, "ItemValue0x12C_SysPower", "SysPower"},
    {301, "ItemValue0x12D_Sleep", "Sleep"},
    {302, "ItemValue0x12E_WakeUp", "WakeUp"},
    {181, "ItemValue0xB5_Next", "Next"},
    {182, "ItemValue0xB6_Previous", "Previous"},
    {183, "ItemValue0xB7_Stop", "Stop"},
    {205, "ItemValue0xCD_PlayPause", "PlayPause"},
    {303, "ItemValue0x12F_Mute", "Mute"},
    {233, "ItemValue0xE9_VolAdd", "VolAdd"},
    {234, "ItemValue0xEA_VolSub", "VolSub"},
    {387, "ItemValue0x183_Player", "Player"},
    {394, "ItemValue0x18A_Mail", "Mail"},
    {402, "ItemValue0x192_Calculator", "Calculator"},
    {404, "ItemValue0x194_MyComputer", "My Computer"},
    {545, "ItemValue0x221_Search", "WWWSearch"},
    {547, "ItemValue0x223_Browser", "Browser"},
    {548, "ItemValue0x224_Back", "Back"},
    {549, "ItemValue0x225_Forward", "WWWForward"},
    {550, "ItemValue0x226_WebStop", "WebStop"},
    {551, "ItemValue0x227_Fresh", "Fresh"},
    {554, "ItemValue0x22A_Bookmarks", "Bookmarks"},
    {304, "ItemValue0x130_WheelUp", "WheelUp"},
    {305, "ItemValue0x131_WheelDn", "WheelDn"},
    {306, "ItemValue0x132_LedModeLoop", "LedModeLoop"},
    {307, "ItemValue0x133_SpeedLoop", "SpeedLoop"},
    {308, "ItemValue0x134_BrightLoop", "BrightLoop"},
    {309, "ItemValue0x135_LedOnOff", "LedOnOff"},
    {310, "ItemValue0x136_ProfileAdd", "ProfileAdd"},
    {311, "ItemValue0x137_ProfileSub", "ProfileSub"},
    {312, "ItemValue0x138_ProfileLoop", "ProfileLoop"},
    {313, "ItemValue0x139_Profile1", "Profile1"},
    {314, "ItemValue0x13A_Profile2", "Profile2"},
    {255, "ItemValue0xFF_NoFunction", "No Function"},
    {323, "ItemValue0x143_WheelLeft", "WheelLeft"},
    {324, "ItemValue0x144_WheelRight", "WheelRight"},
    {317, "ItemValue0x13D_ScreenBrightUp", "ScreenBrightUp"},
    {318, "ItemValue0x13E_ScreenBrightDn", "ScreenBrightDn"},
    {319, "ItemValue0x13F_LedBrightUp", "LedBrightUp"},
    {320, "ItemValue0x140_LedBrightDn", "LedBrightDn"},
    {321, "ItemValue0x141_LedSpeedUp", "LedSpeedUp"},
    {322, "ItemValue0x142_LedSpeedDn", "LedSpeedDn"},
    {325, "ItemValue0x145_LedColorLoop", "LedColorLoop"},
    {326, "ItemValue0x146_LedColorUp", "LedColorUp"},
    {327, "ItemValue0x147_LedColorDn", "LedColorDn"},
    {328, "ItemValue0x148_LedColorSel", "LedColorSel"},
    {482, "ItemValue0x1E2_WinKeyLoop", "WinKeyLoop"},
    {485, "ItemValue0x1E5_AltF4Loop", "AltF4Loop"},
    {488, "ItemValue0x1E8_AllKeyLoop", "AllKeyLoop"},
    {491, "ItemValue0x1EB_WinMacLoop", "WinMacLoop"},
};
// clang-format on

// The highest usage that the key-name map takes from the layout.
constexpr int kLastNamedUsage = 0xEF;

bool IsAlwaysFixed(int scan) {
  return std::ranges::find(kAlwaysFixedScans, scan) != std::end(kAlwaysFixedScans);
}

// The table is searched from the front and the result is a copy, so a scan code without a row
// yields the text "Unknown Key" and not an empty string. BuildKeyNameMap relies on that exact text
// to recognise keys without a name.
std::string FixedScanNameOf(int scan) {
  const auto it = std::ranges::find(kFixedScanNames, scan, &FixedScanName::scan);
  return std::string(it == std::end(kFixedScanNames) ? kUnknownKeyName : it->name);
}

}  // namespace

std::span<const FixedScanName> FixedScanNames() { return kFixedScanNames; }
std::span<const FixedKeyNameRow> FixedKeyNameRows() { return kFixedKeyNameRows; }

std::string ScanToKeyName(int scan, const KeyboardLayout& layout) {
  // Without this test Space (0x39) would be labelled with the blank that a layout gives for it,
  // and keypad * with a bare "*".
  if (!IsAlwaysFixed(scan)) {
    // Zero means that the scan code has no Linux key number. The mouse codes 0xF0 to 0xF2 are such
    // a case and go on to their fixed names. Scan code 0x1E becomes KEY_A, and a layout that gives
    // "a" there makes the name "A".
    if (const int evdev = ScanToEvdev(scan)) {
      const KeyCharacter character = layout.CharacterOf(evdev);
      if (!character.empty()) return UpperCaseEachCharacter(character.text);
    }
  }
  return FixedScanNameOf(scan);
}

std::string ScanToKeyName(int scan) { return ScanToKeyName(scan, *CurrentKeyboardLayout()); }

void BuildKeyNameMap(KeyNameMap& names, const KeyboardLayout& layout) {
  names.clear();
  // The loop has to end before usage 241: UsageToScan treats that number as a mouse click, while
  // as a key code it is Fn. The first name stored for a code stays, so a click name could
  // otherwise take the place of the Fn row.
  for (int usage = 0; usage <= kLastNamedUsage; ++usage) {
    std::string name = ScanToKeyName(UsageToScan(usage), layout);
    // Leaving the code out keeps it free for a fixed row below, as with 181 (Next).
    if (name == kUnknownKeyName) continue;
    // The head takes 14 characters and the terminator, 15 of the 16 bytes, as the usage has at
    // most two hex digits here. Usage 4 gives "ItemValue0x04_".
    char head[16];
    std::snprintf(head, sizeof head, "ItemValue0x%02X_", static_cast<unsigned>(usage));
    names.emplace(usage, KeyNameRecord{head + name, name});
  }
  for (const FixedKeyNameRow& row : kFixedKeyNameRows) {
    names.emplace(row.code, KeyNameRecord{std::string(row.itemName), std::string(row.displayName)});
  }
}

void BuildKeyNameMap(KeyNameMap& names) { BuildKeyNameMap(names, *CurrentKeyboardLayout()); }

std::string GetKeyName(int code, const KeyNameMap& names, const ExtKeyMap& extKeys) {
  // Extended numbers are looked up before the program's own codes, so an extended key numbered 300
  // would hide "SysPower". With number 1001 and map 4, code 1001 is named like usage 4. The
  // replacement happens once: the mapped code is not searched among the extended keys again.
  if (code >= 256) {
    const auto ext = std::ranges::find(extKeys, code, [](const auto& entry) { return entry.second.number; });
    if (ext != extKeys.end()) code = ext->second.map;
  }
  const auto it = names.find(code);
  return it == names.end() ? std::string(kUnknownKeyName) : it->second.displayName;
}

}  // namespace zorv
