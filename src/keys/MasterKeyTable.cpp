/*
 * Builds the template of all keyboard buttons from a fixed table and a model's optional JSON file.
 * LoadExtKeys turns the file into an ExtKeyMap, and InitKBKeyTable merges that map with the fixed
 * rows into the master table. Loading has to come first, because the table copies what it needs
 * from the extended keys and does not follow later changes to them. After a reload the table must
 * therefore be built again. In both steps the first entry stored under a name stays, which makes
 * the order of insertion decide conflicts.
 */
#include "keys/MasterKeyTable.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/FolderFiles.h"
#include "platform/Log.h"

namespace zorv {
namespace {

// clang-format off
constexpr FixedKeyRow kFixedKeyRows[] = {
    {"btn_KBKey_A", 4}, {"btn_KBKey_B", 5}, {"btn_KBKey_C", 6}, {"btn_KBKey_D", 7}, {"btn_KBKey_E", 8},
    {"btn_KBKey_F", 9}, {"btn_KBKey_G", 10}, {"btn_KBKey_H", 11}, {"btn_KBKey_I", 12}, {"btn_KBKey_J", 13},
    {"btn_KBKey_K", 14}, {"btn_KBKey_L", 15}, {"btn_KBKey_M", 16}, {"btn_KBKey_N", 17}, {"btn_KBKey_O", 18},
    {"btn_KBKey_P", 19}, {"btn_KBKey_Q", 20}, {"btn_KBKey_R", 21}, {"btn_KBKey_S", 22}, {"btn_KBKey_T", 23},
    {"btn_KBKey_U", 24}, {"btn_KBKey_V", 25}, {"btn_KBKey_W", 26}, {"btn_KBKey_X", 27}, {"btn_KBKey_Y", 28},
    {"btn_KBKey_Z", 29},
    {"btn_KBKey_1", 30}, {"btn_KBKey_2", 31}, {"btn_KBKey_3", 32}, {"btn_KBKey_4", 33}, {"btn_KBKey_5", 34},
    {"btn_KBKey_6", 35}, {"btn_KBKey_7", 36}, {"btn_KBKey_8", 37}, {"btn_KBKey_9", 38}, {"btn_KBKey_0", 39},
    {"btn_KBKey_Enter", 40}, {kEscButton, 41}, {"btn_KBKey_Back", 42}, {"btn_KBKey_Tab", 43},
    {"btn_KBKey_Space", 44}, {"btn_KBKey_UnderLine", 45}, {"btn_KBKey_AddEqual", 46},
    {"btn_KBKey_LBrace", 47}, {"btn_KBKey_RBrace", 48}, {"btn_KBKey_Vertical", 49}, {"btn_KBKey_K42", 50},
    {"btn_KBKey_Semi", 51}, {"btn_KBKey_Quo", 52}, {"btn_KBKey_Wave", 53}, {"btn_KBKey_LAngle", 54},
    {"btn_KBKey_RAngle", 55}, {"btn_KBKey_Question", 56},
    {"btn_KBKey_Caps", 57}, {"btn_KBKey_F1", 58}, {"btn_KBKey_F2", 59}, {"btn_KBKey_F3", 60},
    {"btn_KBKey_F4", 61}, {"btn_KBKey_F5", 62}, {"btn_KBKey_F6", 63}, {"btn_KBKey_F7", 64},
    {"btn_KBKey_F8", 65}, {"btn_KBKey_F9", 66}, {"btn_KBKey_F10", 67}, {"btn_KBKey_F11", 68},
    {"btn_KBKey_F12", 69},
    {"btn_KBKey_PrintSc", 70}, {"btn_KBKey_Scroll", 71}, {"btn_KBKey_Pause", 72}, {"btn_KBKey_Insert", 73},
    {"btn_KBKey_Home", 74}, {"btn_KBKey_Pgup", 75}, {"btn_KBKey_Delete", 76}, {"btn_KBKey_End", 77},
    {"btn_KBKey_Pgdn", 78}, {"btn_KBKey_Right", 79}, {"btn_KBKey_Left", 80}, {"btn_KBKey_Down", 81},
    {"btn_KBKey_Up", 82},
    {"btn_KBKey_NumLock", 83}, {"btn_KBKey_KeyPadDivide", 84}, {"btn_KBKey_KeyPadMulti", 85},
    {"btn_KBKey_KeyPadSub", 86}, {"btn_KBKey_KeyPadAdd", 87}, {kKeyPadEnterButton, 88},
    {kKeyPad1Button, 89}, {"btn_KBKey_KeyPad2", 90}, {"btn_KBKey_KeyPad3", 91},
    {"btn_KBKey_KeyPad4", 92}, {"btn_KBKey_KeyPad5", 93}, {"btn_KBKey_KeyPad6", 94},
    {"btn_KBKey_KeyPad7", 95}, {"btn_KBKey_KeyPad8", 96}, {"btn_KBKey_KeyPad9", 97},
    {"btn_KBKey_KeyPad0", 98}, {"btn_KBKey_KeyPadPoint", 99},
    {"btn_KBKey_K45", 100}, {"btn_KBKey_App", 101}, {"btn_KBKey_Power", 102}, {"btn_KBKey_KeyPadEqu", 103},
    {"btn_KBKey_F13", 104}, {"btn_KBKey_F14", 105}, {"btn_KBKey_F15", 106}, {"btn_KBKey_F16", 107},
    {"btn_KBKey_F17", 108}, {"btn_KBKey_F18", 109}, {"btn_KBKey_F19", 110}, {"btn_KBKey_F20", 111},
    {"btn_KBKey_F21", 112}, {"btn_KBKey_F22", 113}, {"btn_KBKey_F23", 114}, {"btn_KBKey_F24", 115},
    {"btn_KBKey_Exe", 116}, {"btn_KBKey_Help", 117}, {"btn_KBKey_Menu", 118}, {"btn_KBKey_Select", 119},
    {"btn_KBKey_Stop", 120}, {"btn_KBKey_Again", 121}, {"btn_KBKey_Undo", 122}, {"btn_KBKey_Cut", 123},
    {"btn_KBKey_Copy", 124}, {"btn_KBKey_Paste", 125}, {"btn_KBKey_Find", 126}, {"btn_KBKey_Mute", 127},
    {"btn_KBKey_Vol+", 128}, {"btn_KBKey_Vol-", 129},
    {"btn_KBKey_Caps2", 130}, {"btn_KBKey_Num2", 131}, {"btn_KBKey_Scr2", 132},
    {"btn_KBKey_KeyPadComa", 133}, {"btn_KBKey_KeyPadEqu2", 134}, {"btn_KBKey_Int11", 135},
    {"btn_KBKey_Int12", 136}, {"btn_KBKey_Int13", 137}, {"btn_KBKey_Int14", 138}, {"btn_KBKey_Int15", 139},
    {"btn_KBKey_Int16", 140}, {"btn_KBKey_Int17", 141}, {"btn_KBKey_Int18", 142}, {"btn_KBKey_Int19", 143},
    {"btn_KBKey_Lang1", 144}, {"btn_KBKey_Lang2", 145}, {"btn_KBKey_Lang3", 146}, {"btn_KBKey_Lang4", 147},
    {"btn_KBKey_Lang5", 148}, {"btn_KBKey_Lang6", 149}, {"btn_KBKey_Lang7", 150}, {"btn_KBKey_Lang8", 151},
    {"btn_KBKey_Lang9", 152},
    {"btn_KBKey_Alterase", 153}, {"btn_KBKey_Sysreq", 154}, {"btn_KBKey_Cancel", 155},
    {"btn_KBKey_Clear", 156}, {"btn_KBKey_Prior", 157}, {"btn_KBKey_Return", 158},
    {"btn_KBKey_Separator", 159}, {"btn_KBKey_Out", 160}, {"btn_KBKey_Oper", 161},
    {"btn_KBKey_ClearAgain", 162}, {"btn_KBKey_CrSelProps", 163}, {"btn_KBKey_ExSel", 164},
    {"btn_KBKey_Next", 181}, {"btn_KBKey_Previous", 182}, {"btn_KBKey_Ex_Stop", 183},
    {"btn_KBKey_PlayPause", 205},
    {"btn_KBKey_LCtrl", 224}, {"btn_KBKey_LShift", 225}, {"btn_KBKey_LAlt", 226}, {"btn_KBKey_LWin", 227},
    {"btn_KBKey_RCtrl", 228}, {"btn_KBKey_RShift", 229}, {"btn_KBKey_RAlt", 230}, {"btn_KBKey_RWin", 231},
    {"btn_KBKey_Ex_Vol+", 233}, {"btn_KBKey_Ex_Vol-", 234},
    {kFnButton, 241},
    {"btn_KBKey_Ex_Power", 300}, {"btn_KBKey_Sleep", 301}, {"btn_KBKey_Wakeup", 302},
    {"btn_KBKey_Ex_Mute", 303}, {"btn_KBKey_WheelUp", 304}, {"btn_KBKey_WheelDown", 305},
    {"btn_KBKey_LedModeLoop", 306}, {"btn_KBKey_LedSpeedLoop", 307}, {"btn_KBKey_LedBrightLoop", 308},
    {"btn_KBKey_LedOnOff", 309}, {"btn_KBKey_Profile+", 310}, {"btn_KBKey_Profile-", 311},
    {"btn_KBKey_ProfileLoop", 312}, {"btn_KBKey_Profile1", 313}, {"btn_KBKey_Profile2", 314},
    {"btn_KBKey_ScreenBright+", 317}, {"btn_KBKey_ScreenBright-", 318}, {"btn_KBKey_LedBright+", 319},
    {"btn_KBKey_LedBright-", 320}, {"btn_KBKey_LedSpeed+", 321}, {"btn_KBKey_LedSpeed-", 322},
    {"btn_KBKey_WheelLeft", 323}, {"btn_KBKey_WheelRight", 324}, {"btn_KBKey_LedColorLoop", 325},
    {"btn_KBKey_LedColor+", 326}, {"btn_KBKey_LedColor-", 327}, {"btn_KBKey_LedColorSel", 328},
    {"btn_KBKey_Media", 387},
    {"btn_KBKey_Mail", 394},
    {"btn_KBKey_Calculator", 402},
    {"btn_KBKey_MyComputer", 404},
    {"btn_KBKey_WinUnlock", 480}, {"btn_KBKey_WinLock", 481}, {"btn_KBKey_WinLockUnlock", 482},
    {"btn_KBKey_AltF4Unlock", 483}, {"btn_KBKey_AltF4Lock", 484}, {"btn_KBKey_AltF4LockUnlock", 485},
    {"btn_KBKey_FullKeyUnlock", 486}, {"btn_KBKey_FullKeyLock", 487}, {"btn_KBKey_FullKeyLockUnlock", 488},
    {"btn_KBKey_WinMode", 489}, {"btn_KBKey_MacMode", 490}, {"btn_KBKey_WinMacLoop", 491},
    {"btn_KBKey_WWW_Search", 545},
    {"btn_KBKey_WWW_Home", 547}, {"btn_KBKey_WWW_Back", 548}, {"btn_KBKey_WWW_Forward", 549},
    {"btn_KBKey_WWW_Stop", 550}, {"btn_KBKey_WWW_Refresh", 551},
    {"btn_KBKey_WWW_Favorite", 554},
    {"btn_KBKey_BossKey", 600}, {"btn_KBKey_DoubleClick", 601}, {"btn_KBKey_FireKey", 602},
    {"btn_KBKey_Ex_Copy", 603}, {"btn_KBKey_Ex_Paste", 604}, {"btn_KBKey_Ex_Undo", 605},
    {"btn_KBKey_LockPC", 606},
    {"btn_KBKey_SelectAll", 608}, {"btn_KBKey_Search", 609},
    {"btn_KBKey_CloseWindow", 623},
};
// clang-format on

// An integer member of an extended-key entry. Numbers with a fraction are cut toward
// zero; numbers outside the range of int and values of any other type are refused.
bool ReadIntMember(const nlohmann::json& entry, const char* key, int& value) {
  const auto it = entry.find(key);
  // Every refusal leaves `value` as it was, and the caller treats a missing member like one of the
  // wrong type. JSON true and false are not numbers here, so they are refused as well.
  if (it == entry.end() || !it->is_number()) return false;
  if (it->is_number_integer()) {
    // The JSON library keeps non-negative integers as unsigned 64-bit values and negative ones as
    // signed, so each kind is compared in its own type. Reading 18446744073709551615 as signed
    // would turn it into -1, which would pass the range test. Checking before the cast also
    // refuses 4294967297, which would otherwise shrink to 1.
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
      value = static_cast<int>(v);
      return true;
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(v);
    return true;
  }
  // Cutting comes before the range test, so 4.9 becomes 4 and 2147483647.5 is still accepted as
  // 2147483647. A number written as 1e3 also takes this path and gives 1000.
  const double v = std::trunc(it->get<double>());
  // The range is tested in positive form and then negated so that a NaN, for which every
  // comparison is false, is refused too. Casting a double outside the range of int would be
  // undefined behaviour.
  if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

// The rows are in code order, whereas a KeyMap built from them is ordered by button name, so
// positions in the two do not correspond.
std::span<const FixedKeyRow> FixedKeyRows() { return kFixedKeyRows; }

ExtKeysLoad LoadExtKeys(const std::filesystem::path& deviceFolder, ExtKeyMap& extKeys) {
  // Names inside a device folder are matched without regard to letter case.
  const std::filesystem::path file = ResolvePathIgnoringCase(deviceFolder, "Config/ExtKeys.json");
  // The error code separates a file that is absent from one whose state cannot be determined, for
  // example because a folder denies access. Only the first counts as a model without extended keys
  // and empties the map; the second goes on to the Unreadable branch, where ReadWholeFile is then
  // not even called.
  std::error_code error;
  if (!std::filesystem::exists(file, error) && !error) {
    extKeys.clear();  // a model without the file has no extended keys
    return ExtKeysLoad::NoFile;
  }
  std::string bytes;
  if (error || !ReadWholeFile(file, bytes)) {
    LogWarning("Extended keys: cannot read " + file.string() + "; the extended keys stay as they were");
    return ExtKeysLoad::Unreadable;
  }
  nlohmann::json root;
  // Parsing goes into a local document, so malformed text leaves the caller's map untouched.
  try {
    root = nlohmann::json::parse(bytes);
  } catch (const nlohmann::json::exception& e) {
    LogWarning("Extended keys: " + file.string() + " is not valid JSON (" + e.what() +
               "); the extended keys stay as they were");
    return ExtKeysLoad::InvalidJson;
  }

  // From here on the previous keys are gone, whatever the rest of the file holds. The outcomes
  // that promise an unchanged map therefore all have to return above this line.
  extKeys.clear();
  // Valid JSON without the expected member counts as a model with no extended keys: both `[]` and
  // `{}` end as Loaded with an empty map and no log entry.
  if (!root.is_object()) return ExtKeysLoad::Loaded;
  const auto list = root.find("ExtKeys");
  if (list == root.end()) return ExtKeysLoad::Loaded;
  if (!list->is_array()) {
    LogWarning("Extended keys: \"ExtKeys\" in " + file.string() + " is not a list; no extended keys read");
    return ExtKeysLoad::InvalidEntry;
  }
  size_t index = 0;
  for (const nlohmann::json& entry : *list) {
    ExtKeyEntry value;
    // Members can only be looked up in an object, so an entry such as a bare number gets the end
    // iterator here. The condition below tests is_object() first and the name's type before
    // anything reads the name.
    const auto name = entry.is_object() ? entry.find("name") : entry.end();
    if (!entry.is_object() || name == entry.end() || !name->is_string() ||
        !ReadIntMember(entry, "number", value.number) || !ReadIntMember(entry, "map", value.map)) {
      // An entry is stored only after all three members have been read, so a half-filled `value`
      // is simply dropped. Of three entries whose second lacks "map", the first stays, the message
      // names entry 1 (counting from 0), and the third is not looked at.
      LogWarning("Extended keys: entry " + std::to_string(index) + " of " + file.string() +
                 " needs a text \"name\" and integers \"number\" and \"map\"; reading stopped there");
      return ExtKeysLoad::InvalidEntry;
    }
    // The file's text is UTF-8 already (the parser refuses anything else).
    extKeys.emplace(name->get<std::string>(), value);
    // Entries whose name was already taken are counted too, so the number in the message is the
    // position in the file's list and not the size of the map.
    ++index;
  }
  return ExtKeysLoad::Loaded;
}

void InitKBKeyTable(KeyMap& masterKeyTable, const ExtKeyMap& extKeys) {
  // Clearing destroys the old KeySetting objects, so references and iterators into the table do
  // not survive a rebuild.
  masterKeyTable.clear();
  for (const FixedKeyRow& row : kFixedKeyRows) {
    KeySetting key;
    // Both codes start out equal, which means the button does what its own code says. Later
    // bindings change keyCode, while defaultCode goes on identifying the button.
    key.defaultCode = row.code;
    key.keyCode = row.code;
    masterKeyTable.emplace(std::string(row.name), std::move(key));
  }
  // The extended keys have to follow the fixed rows, because emplace does nothing for a name that
  // is present. An extended entry called "btn_KBKey_A" leaves that button at code 4; in the
  // opposite order it would take the button over.
  for (const auto& [name, entry] : extKeys) {
    KeySetting key;
    key.defaultCode = entry.number;
    // An extended key numbered 1001 gets defaultCode 1001 but keyCode 11111. That value lies above
    // kKeyCodeMacro, so IsMacroCode is true for it although macGuid is empty. Code that handles
    // macro bindings has to expect this state until the bindings are refreshed.
    key.keyCode = kKeyCodeExtendedButton;
    masterKeyTable.emplace(name, std::move(key));
  }
}

}  // namespace zorv
