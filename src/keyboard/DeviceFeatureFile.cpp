// Config/DeviceFeature.ini (keyboard sections read into the model) and the key matrix
// Config/KBconfig.ini.

#include <cstdio>
#include <unordered_map>

#include "keyboard/KeyboardConfigModel.h"
#include "platform/FolderFiles.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"

namespace zorv {
namespace {

std::string Place(int row, int column) {
  char text[24];
  std::snprintf(text, sizeof text, "%d_%d", row, column);
  return text;
}

}  // namespace

std::string kb_file::ProfileFile(int n) { return "Config/Profile" + std::to_string(n) + ".json"; }

LedSet ZeroLedSet() {
  LedSet set{};
  for (LedMode& mode : set) mode.colours.assign(kLedColours, LedColour{});
  return set;
}

bool KeyboardConfigModel::HasSlot(int s) const {
  return s >= 0 && s < kLedSetSlots && static_cast<size_t>(s) < slotMaps.size();
}

LedModeMap ReadLedModeMap(const std::filesystem::path& featureFile) {
  const PrivateProfileSection section(featureFile, "LEDMAP");
  LedModeMap map;
  uint32_t mask = 0;
  for (int i = 0; i < kLedModes; ++i) {
    const int code = section.Int("LED" + std::to_string(i) + "_MAP") & 0xFF;
    map.modes[i] = code;
    if (code != 0) mask |= 1u << ((code - 1) % 32);
  }
  map.mask = static_cast<uint16_t>(mask & 0xFFFF);
  return map;
}

void KeyboardConfigModel::ReadDeviceFeature(const std::filesystem::path& dataFolder) {
  const std::filesystem::path file = ResolvePathIgnoringCase(dataFolder, kb_file::kDeviceFeature);

  LedModeMap ledMap = ReadLedModeMap(file);
  LEDMAP = std::move(ledMap.modes);
  modeMask = ledMap.mask;

  FnEn = PrivateProfile::GetInt(file, "Init", "FnEn", 0);
  WriteTimes = TextToInt(PrivateProfile::GetString(file, "Config", "WriteTimes"));
  if (WriteTimes <= 0) WriteTimes = 4;

  const PrivateProfileSection random(file, "RANDOM");
  for (int i = 0; i < kKeyMapSlots; ++i) {
    ConfigStamp[static_cast<size_t>(i)] = static_cast<uint16_t>(random.Int("Profile" + std::to_string(i)));
  }
}

ExtKeysLoad KeyboardConfigModel::LoadKBMatrixIni(const std::filesystem::path& dataFolder) {
  const PrivateProfileSection matrix(ResolvePathIgnoringCase(dataFolder, kb_file::kMatrix), "KBconfig");
  matrixMap.clear();
  for (int row = 0; row < kMatrixRows; ++row) {
    for (int column = 0; column < kMatrixColumns; ++column) {
      const std::string place = Place(row, column);
      matrixMap.emplace(place, matrix.Int(place));
    }
  }
  return LoadExtKeys(dataFolder, extKeys);
}

std::string KeyboardConfigModel::GetKeyMatrixPos(int code) const {
  for (const auto& [place, value] : matrixMap) {
    if (value == code) return place;
  }
  return kNoMatrixPos;
}

void KeyboardConfigModel::SetKeyMatrixPos(KeyMap& map) const {
  // The first place of each code in map order, as GetKeyMatrixPos finds it.
  std::unordered_map<int, const std::string*> places;
  for (const auto& [place, value] : matrixMap) places.emplace(value, &place);
  for (auto& [name, key] : map) {
    const auto it = places.find(key.defaultCode);
    key.matrixPos = it == places.end() ? std::string(kNoMatrixPos) : *it->second;
  }
}

void KeyboardConfigModel::UpdateKeyMatrixPos(bool useDefaults) {
  // Every map holds the same buttons with the same default codes, so setting each map by
  // its own entries gives every button the place of map 0's entry.
  for (KeyMap& map : useDefaults ? defaultMaps : slotMaps) SetKeyMatrixPos(map);
}

}  // namespace zorv
