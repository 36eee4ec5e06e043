// Config/DeviceFeature.ini (keyboard sections read into the model) and the key matrix
// Config/KBconfig.ini.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "deviceconfig/ModelCapabilities.h"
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

std::set<int> KnownKeyCodes(const ExtKeyMap& extKeys) {
  KeyMap known;
  InitKBKeyTable(known, extKeys);
  std::set<int> codes;
  for (const auto& [name, key] : known) codes.insert(key.defaultCode);
  return codes;
}

}  // namespace

std::string kb_file::ProfileFile(int n) { return "Config/Profile" + std::to_string(n) + ".json"; }

bool KeyboardConfigModel::HasSlot(int s) const {
  return s >= 0 && s < kLedSetSlots && static_cast<size_t>(s) < slotMaps.size();
}

void KeyboardConfigModel::ReadDeviceFeature(const std::filesystem::path& dataFolder) {
  const std::filesystem::path file = ResolvePathIgnoringCase(dataFolder, kb_file::kDeviceFeature);

  LedModeMap ledMap = ReadModelCapabilities(file).ledModes;
  ledModeMap = std::move(ledMap.modes);
  deviceModeMask = ledMap.mask;

  fnLayer = PrivateProfile::GetInt(file, "Init", "FnEn", 0);
  writeTimes = TextToInt(PrivateProfile::GetString(file, "Config", "WriteTimes"));
  if (writeTimes <= 0) writeTimes = 4;

  const PrivateProfileSection random(file, "RANDOM");
  for (int i = 0; i < kKeyMapSlots; ++i) {
    configStamps[static_cast<size_t>(i)] = static_cast<uint16_t>(random.Int("Profile" + std::to_string(i)));
  }
}


bool KeyMatrix::Places(const std::set<int>& wanted) const {
  return std::includes(keys.begin(), keys.end(), wanted.begin(), wanted.end());
}

std::string KeyMatrix::Text() const {
  std::string text = "[KBconfig]\n";
  for (int row = 0; row < kMatrixRows; ++row) {
    for (int column = 0; column < kMatrixColumns; ++column) {
      const std::string place = Place(row, column);
      const auto it = places.find(place);
      text += place + "=" + std::to_string(it == places.end() ? 0 : it->second) + "\n";
    }
  }
  return text;
}

std::optional<KeyMatrix> ReadKeyMatrix(const std::filesystem::path& file, const ExtKeyMap& extKeys) {
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return std::nullopt;
  const std::set<int> known = KnownKeyCodes(extKeys);
  const PrivateProfileSection section(file, "KBconfig");
  KeyMatrix matrix;
  matrix.everyPlaceNamed = true;
  for (int row = 0; row < kMatrixRows; ++row) {
    for (int column = 0; column < kMatrixColumns; ++column) {
      const std::string place = Place(row, column);
      const int code = section.Int(place);
      matrix.places.emplace(place, code);
      matrix.everyPlaceNamed = matrix.everyPlaceNamed && section.Has(place);
      if (code != 0 && known.count(code) != 0) matrix.keys.insert(code);
    }
  }
  if (matrix.keys.empty()) return std::nullopt;
  return matrix;
}

namespace {

// The kept earlier matrices of a device folder, oldest first: Config/KBConfig_back.ini, then
// Config/KBConfig_back_2.ini, _3, ... (names matched ignoring case).
std::vector<std::filesystem::path> KeptMatrices(const std::filesystem::path& dataFolder) {
  const std::filesystem::path first = ResolvePathIgnoringCase(dataFolder, kb_file::kMatrixBackup);
  const std::string stem = AsciiLower(first.stem().string()) + "_";
  const std::string extension = AsciiLower(first.extension().string());
  std::vector<std::pair<int, std::filesystem::path>> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(first.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = AsciiLower(it->path().filename().string());
    int n = 0;
    if (name == AsciiLower(first.filename().string())) {
      n = 1;
    } else if (name.size() > stem.size() + extension.size() && name.starts_with(stem) && name.ends_with(extension)) {
      const std::string_view digits =
          std::string_view(name).substr(stem.size(), name.size() - stem.size() - extension.size());
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (error != std::errc() || end != digits.data() + digits.size() || n < 2) continue;
    } else {
      continue;
    }
    found.emplace_back(n, it->path());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> files;
  for (auto& [n, path] : found) files.push_back(std::move(path));
  return files;
}

}  // namespace

ExtKeysLoad KeyboardConfigModel::LoadKBMatrixIni(const std::filesystem::path& dataFolder) {
  // The extended keys are the installation's (ProgramFolder.h): its file when it has one.
  const bool shipped = !shippedFolder.empty() && FindPathIgnoringCase(shippedFolder, "Config/ExtKeys.json");
  const ExtKeysLoad ext = LoadExtKeys(shipped ? shippedFolder : dataFolder, extKeys);
  // The extended keys of an unreadable file are not this keyboard's: the matrix is checked
  // against the fixed keys only.
  const ExtKeyMap noExtKeys;
  const ExtKeyMap& keys = ext == ExtKeysLoad::Unreadable || ext == ExtKeysLoad::InvalidJson ? noExtKeys : extKeys;

  // Every import keeps the matrix it replaces and takes only one placing every key that one
  // placed: the current matrix places at least every key any kept one does. One that places
  // fewer was cut short or is another keyboard's.
  const std::filesystem::path current = ResolvePathIgnoringCase(dataFolder, kb_file::kMatrix);
  std::vector<std::pair<std::filesystem::path, std::optional<KeyMatrix>>> candidates;
  candidates.emplace_back(current, ReadKeyMatrix(current, keys));
  matrixFilePlacesKeys = candidates.front().second.has_value();
  std::set<int> wanted;
  for (std::filesystem::path& kept : KeptMatrices(dataFolder)) {
    std::optional<KeyMatrix> matrix = ReadKeyMatrix(kept, keys);
    if (matrix) wanted.insert(matrix->keys.begin(), matrix->keys.end());
    candidates.emplace_back(std::move(kept), std::move(matrix));
  }
  const auto whole = [&wanted](const std::optional<KeyMatrix>& m) {
    return m && m->Places(wanted) && (!wanted.empty() || m->everyPlaceNamed);
  };

  matrixSource = MatrixSource::None;
  matrixStandIn.clear();
  const std::pair<std::filesystem::path, std::optional<KeyMatrix>>* used = nullptr;
  for (const auto& candidate : candidates) {
    if (whole(candidate.second)) {
      used = &candidate;
      matrixSource = &candidate == &candidates.front() ? MatrixSource::File : MatrixSource::Backup;
      break;
    }
  }
  if (used == nullptr) {
    // None is whole: the one placing the most keys serves those keys only.
    for (const auto& candidate : candidates) {
      if (candidate.second && (used == nullptr || candidate.second->keys.size() > used->second->keys.size()))
        used = &candidate;
    }
    if (used != nullptr) matrixSource = MatrixSource::Partial;
  }
  matrixMap.clear();
  if (used != nullptr) {
    matrixMap = used->second->places;
    if (matrixSource != MatrixSource::File) matrixStandIn = used->first;
  } else {
    // No key has a place: nothing of the key maps is written to the keyboard.
    for (int row = 0; row < kMatrixRows; ++row) {
      for (int column = 0; column < kMatrixColumns; ++column) matrixMap.emplace(Place(row, column), 0);
    }
  }
  return ext;
}

std::set<int> KeyboardConfigModel::PlacedKeys() const {
  const std::set<int> known = KnownKeyCodes(extKeys);
  std::set<int> placed;
  for (const auto& [place, code] : matrixMap) {
    if (code != 0 && known.count(code) != 0) placed.insert(code);
  }
  return placed;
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
