#include "device/DeviceFeatureMaps.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"

namespace zorv {

namespace {

constexpr int kMappedKeys = 16;
constexpr int kLedModes = 14;

// The value of a key of one section (the first line of that key, matched ignoring case), cut
// to a 260-character buffer, as a number; 0 when missing.
int ValueOf(const std::vector<PrivateProfile::Entry>& section, const std::string& key) {
  const std::string wanted = AsciiLower(key);
  for (const auto& [name, value] : section) {
    if (AsciiLower(name) != wanted) continue;
    return TextToInt(std::string_view(value).substr(0, kIniValueChars - 1));
  }
  return 0;
}

}  // namespace

void DeviceFeatureMaps::Load(const std::filesystem::path& mouseFolder) {
  const std::filesystem::path file = mouseFolder / "Config" / "DeviceFeature.ini";
  // Read outside the lock; the lookups see the old maps until the new ones are complete.
  const std::vector<PrivateProfile::Entry> keyMap = PrivateProfile::GetSection(file, "KEYMAP");
  const std::vector<PrivateProfile::Entry> ledMap = PrivateProfile::GetSection(file, "LEDMAP");
  std::map<int, int> keys;
  for (int n = 1; n <= kMappedKeys; ++n)
    keys.emplace(ValueOf(keyMap, "K" + std::to_string(n) + "_MAP"), n - 1);
  std::map<int, int> leds;
  for (int i = 0; i < kLedModes; ++i) leds[i] = ValueOf(ledMap, "LED" + std::to_string(i) + "_MAP");
  std::lock_guard lock(mutex_);
  keyMap_ = std::move(keys);
  ledMap_ = std::move(leds);
}

std::optional<int> DeviceFeatureMaps::KeyNumber(int key) const {
  std::lock_guard lock(mutex_);
  const auto found = keyMap_.find(key);
  if (found == keyMap_.end()) return std::nullopt;
  return found->second;
}

bool DeviceFeatureMaps::HasKey(int key) const { return KeyNumber(key).has_value(); }

std::optional<int> DeviceFeatureMaps::LedModeOf(int code) const {
  std::lock_guard lock(mutex_);
  for (const auto& [mode, value] : ledMap_) {
    if (value == code) return mode;
  }
  return std::nullopt;
}

std::map<int, int> DeviceFeatureMaps::KeyMap() const {
  std::lock_guard lock(mutex_);
  return keyMap_;
}

std::map<int, int> DeviceFeatureMaps::LedMap() const {
  std::lock_guard lock(mutex_);
  return ledMap_;
}

}  // namespace zorv
