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

// The values of one INI section by key name folded to lower case; the first line of a
// name wins, as a key lookup of the private-profile functions finds it.
class SectionValues {
 public:
  SectionValues(const std::filesystem::path& file, std::string_view section) {
    for (auto& [key, value] : PrivateProfile::GetSection(file, section)) {
      values_.emplace(AsciiLower(key), std::move(value));
    }
  }
  // The value as a number by the text-to-integer rule; 0 when the key is missing.
  int Int(std::string_view key) const {
    const auto it = values_.find(AsciiLower(key));
    return it == values_.end() ? 0 : TextToInt(it->second);
  }

 private:
  std::unordered_map<std::string, std::string> values_;
};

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

void KeyboardConfigModel::ReadDeviceFeature(const std::filesystem::path& dataFolder) {
  const std::filesystem::path file = ResolvePathIgnoringCase(dataFolder, kb_file::kDeviceFeature);

  const SectionValues ledMap(file, "LEDMAP");
  LEDMAP.clear();
  uint32_t mask = 0;
  for (int i = 0; i < kLedModes; ++i) {
    const int code = ledMap.Int("LED" + std::to_string(i) + "_MAP") & 0xFF;
    LEDMAP[i] = code;
    if (code != 0) mask |= 1u << ((code - 1) % 32);
  }
  modeMask = static_cast<uint16_t>(mask & 0xFFFF);

  FnEn = PrivateProfile::GetInt(file, "Init", "FnEn", 0);
  WriteTimes = TextToInt(PrivateProfile::GetString(file, "Config", "WriteTimes"));
  if (WriteTimes <= 0) WriteTimes = 4;

  const SectionValues random(file, "RANDOM");
  for (int i = 0; i < kKeyMapSlots; ++i) {
    ConfigStamp[static_cast<size_t>(i)] = static_cast<uint16_t>(random.Int("Profile" + std::to_string(i)));
  }
}

ExtKeysLoad KeyboardConfigModel::LoadKBMatrixIni(const std::filesystem::path& dataFolder) {
  const SectionValues matrix(ResolvePathIgnoringCase(dataFolder, kb_file::kMatrix), "KBconfig");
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
