// Config/DeviceFeature.ini (keyboard sections read into the model) and the key matrix
// Config/KBconfig.ini.

#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "keyboard/KeyboardConfigModel.h"
#include "platform/AtomicFile.h"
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

bool KeyboardConfigModel::HasSlot(int s) const {
  return s >= 0 && s < kLedSetSlots && static_cast<size_t>(s) < slotMaps.size();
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

std::optional<std::map<std::string, int, Utf16Order>> ReadKeyMatrix(const std::filesystem::path& file,
                                                                   const ExtKeyMap& extKeys) {
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return std::nullopt;
  KeyMap known;
  InitKBKeyTable(known, extKeys);
  std::unordered_set<int> knownCodes;
  for (const auto& [name, key] : known) knownCodes.insert(key.defaultCode);
  const PrivateProfileSection section(file, "KBconfig");
  std::map<std::string, int, Utf16Order> matrix;
  bool anyKey = false;
  for (int row = 0; row < kMatrixRows; ++row) {
    for (int column = 0; column < kMatrixColumns; ++column) {
      const std::string place = Place(row, column);
      const int code = section.Int(place);
      matrix.emplace(place, code);
      anyKey = anyKey || (code != 0 && knownCodes.count(code) != 0);
    }
  }
  if (!anyKey) return std::nullopt;
  return matrix;
}

ExtKeysLoad KeyboardConfigModel::LoadKBMatrixIni(const std::filesystem::path& dataFolder) {
  const ExtKeysLoad ext = LoadExtKeys(dataFolder, extKeys);
  // The extended keys of an unreadable file are not this keyboard's: the matrix is checked
  // against the fixed keys only.
  const ExtKeyMap noExtKeys;
  const ExtKeyMap& keys = ext == ExtKeysLoad::Unreadable || ext == ExtKeysLoad::InvalidJson ? noExtKeys : extKeys;
  matrixSource = MatrixSource::File;
  auto matrix = ReadKeyMatrix(ResolvePathIgnoringCase(dataFolder, kb_file::kMatrix), keys);
  if (!matrix) {
    // The matrix the keyboard came with, kept by the first import.
    matrixSource = MatrixSource::Backup;
    matrix = ReadKeyMatrix(ResolvePathIgnoringCase(dataFolder, kb_file::kMatrixBackup), keys);
  }
  matrixMap.clear();
  if (matrix) {
    matrixMap = std::move(*matrix);
  } else {
    // No key has a place: nothing of the key maps is written to the keyboard.
    matrixSource = MatrixSource::None;
    for (int row = 0; row < kMatrixRows; ++row) {
      for (int column = 0; column < kMatrixColumns; ++column) matrixMap.emplace(Place(row, column), 0);
    }
  }
  return ext;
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
