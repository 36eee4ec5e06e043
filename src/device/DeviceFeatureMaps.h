#pragma once

// The two maps of a mouse folder's Config/DeviceFeature.ini that the device events use:
//   keyMap  [KEYMAP] K<n>_MAP (n = 1..16): the value maps to the page key number n - 1; when
//           two keys give the same value the smaller n stays; a missing value reads as 0.
//           A physical button b is looked up with the key b + 1.
//   ledMap  [LEDMAP] LED<i>_MAP (i = 0..13): lighting mode i maps to the value.
// The file is read by the model's reader (deviceconfig/ModelCapabilities.h,
// ReadDeviceEventMaps), which the owner of the maps gives them (SetReader) before the
// device events start; without one, a load leaves both maps empty.
//
// The mouse decoding rebuilds them at every button release while the dispatcher thread and
// the UI thread look them up, so every access takes the maps' lock: a rebuild and a lookup
// never overlap, and a lookup sees the maps before or after a rebuild, never half of one.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace zorv {

class DeviceFeatureMaps {
 public:
  struct Maps {
    std::map<int, int> keyMap;
    std::map<int, int> ledMap;
  };
  // Reads the maps of a mouse folder.
  using Reader = std::function<Maps(const std::filesystem::path& mouseFolder)>;

  void SetReader(Reader reader);
  // LoadDeviceFeatureMaps: rebuilds both maps from `mouseFolder` through the reader.
  void Load(const std::filesystem::path& mouseFolder);

  // keyMap[key], or nothing when the map has no such key.
  std::optional<int> KeyNumber(int key) const;
  // Whether keyMap has an entry whose key is `key`.
  bool HasKey(int key) const;
  // The first lighting mode whose ledMap value is `code`, or nothing.
  std::optional<int> LedModeOf(int code) const;

  std::map<int, int> KeyMap() const;
  std::map<int, int> LedMap() const;

 private:
  mutable std::mutex mutex_;
  Reader reader_;
  std::map<int, int> keyMap_;
  std::map<int, int> ledMap_;
};

}  // namespace zorv
