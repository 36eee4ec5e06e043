#include "deviceconfig/LightingRecords.h"

#include <string>

#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"

namespace zorv {

LedSet ZeroLedSet() {
  LedSet set{};
  for (LedMode& mode : set) mode.colours.assign(kLedColours, LedColour{});
  return set;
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

LedRows ReadLedRows(const std::filesystem::path& featureFile) {
  const PrivateProfileSection section(featureFile, "LEDEN");
  LedRows rows;
  for (int i = 0; i < kLedModes; ++i) rows[i] = SplitString(section.Text(std::to_string(i), kIniValueChars), ",");
  return rows;
}

}  // namespace zorv
