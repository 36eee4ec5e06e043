/*
 * Holds two lookup tables that a reader function fills, swapping both in under one lock so that
 * lookups from other threads get them together.
 */
#include "device/DeviceFeatureMaps.h"

#include <utility>

namespace zorv {

void DeviceFeatureMaps::SetReader(Reader reader) {
  std::lock_guard lock(mutex_);
  reader_ = std::move(reader);
}

void DeviceFeatureMaps::Load(const std::filesystem::path& mouseFolder) {
  Reader reader;
  {
    // The reader is copied out so that it can run without the mutex held; SetReader may replace it
    // meanwhile, and this load still finishes with the copy.
    std::lock_guard lock(mutex_);
    reader = reader_;
  }
  // Read outside the lock; the lookups see the old maps until the new ones are complete.
  Maps maps = reader ? reader(mouseFolder) : Maps{};
  std::lock_guard lock(mutex_);
  keyMap_ = std::move(maps.keyMap);
  ledMap_ = std::move(maps.ledMap);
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
  // The map is ordered by mode, so with modes 2 and 5 both holding the code, 2 is returned.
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
