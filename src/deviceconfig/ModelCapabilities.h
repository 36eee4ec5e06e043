#pragma once

// What a device model can do, as its Config/DeviceFeature.ini says: the lighting modes it has
// and the device's numbers for them ([LEDMAP]), what the lighting page offers for each mode
// ([LEDEN]), its buttons ([KEYMAP]) and its sensor chips' DPI gears ([Chip<n>], with the stage
// gears remembered in [ChipReset<n>]). ReadModelCapabilities reads these sections of the file
// once into the types below; the keyboard's and the mouse's models, their lighting pages and
// the mouse's device events take them from here (the file itself stays as it is). The number
// of lighting modes, kLedModes, is in LightingRecords.h.
// Plain functions of a file, any thread.

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "device/DeviceFeatureMaps.h"
#include "deviceconfig/LightingRecords.h"

namespace zorv {

// [KEYMAP] K1_MAP/K1_DEF .. K16_MAP/K16_DEF: one entry per page key.
inline constexpr int kModelMappedKeys = 16;
// The elements of a [LEDEN] row each kind's lighting page reads (ui/LightingRows.h names them):
// the keyboard's 0..37, the mouse's 0..30.
inline constexpr size_t kKeyboardLedRowElements = 38;
inline constexpr size_t kMouseLedRowElements = 31;

// [KEYMAP]: the model's buttons, by page key (index n - 1 of K<n>_...); a missing value is 0.
struct ModelKeyMap {
  std::array<int, kModelMappedKeys> deviceKey{};    // K<n>_MAP: the device's button number (1..16; 0: none)
  std::array<int, kModelMappedKeys> defaultCode{};  // K<n>_DEF: the page key's factory function
  int keyCount = 0;                                 // KeyNum: the page keys the model has
  // The page key of every device button number: the smallest n - 1 whose K<n>_MAP is that
  // number (0 included: the keys without a button).
  std::map<int, int> PageKeys() const;
};

// One DPI gear of a sensor chip: "text,dpi,code".
struct DpiGear {
  std::string text;
  int dpi = 0;
  int code = 0;
  bool operator==(const DpiGear&) const = default;
};
inline constexpr int kMaxDpiGears = 256;  // a larger DPI_GEAR_NUM is read as this

// [Chip<n>]: a sensor chip's gear list, gears 1..DPI_GEAR_NUM as gears[0..].
struct ChipGears {
  std::vector<DpiGear> gears;
  std::vector<std::string> notes;  // the count or a gear out of range
};

struct ModelCapabilities {
  LedModeMap ledModes;                 // [LEDMAP]
  LedRows ledRows;                     // [LEDEN], always the fourteen rows
  ModelKeyMap keys;                    // [KEYMAP]
  std::map<int, int> deviceLedModes;   // [LEDMAP] LED<i>_MAP as written (the device events' map)
  std::map<int, ChipGears> chips;      // [Chip<n>] by n
  std::vector<int> chipResets;         // the n of every [ChipReset<n>], in the file's order
  std::vector<int> chipOrder;          // the n of every [Chip<n>], in the file's order
  std::vector<std::string> sections;   // every section's name, in the file's order
  std::vector<std::string> notes;      // [KEYMAP] values out of range, the file unreadable

  // The gears of chip n (none when the file has no [Chip<n>]).
  const std::vector<DpiGear>& GearsOf(int chip) const;
  // The sensor chip whose stage gears the file keeps: the first [ChipReset<n>] that has its
  // [Chip<n>] gear list, else the first [Chip<n>]; -1 when the file names none.
  int StoredChip() const;
};

// Reads the sections of a model's feature file. Out-of-range values are kept and noted
// ([KEYMAP] KeyNum outside 0..keyLimit, a K<n>_MAP of the first min(KeyNum, keyLimit) keys
// outside 1..16, a DPI_GEAR_NUM outside 0..256 (read as the nearest end) or a gear outside
// dpi 0..65535 / code 0..3); a file that exists and cannot be read is noted, and everything
// reads as missing.
ModelCapabilities ReadModelCapabilities(const std::filesystem::path& featureFile, int keyLimit = kModelMappedKeys);

// The mouse's device-event maps (the reader DeviceFeatureMaps is given): the page key of every
// device button value and the device numbers of the lighting modes, from
// `mouseFolder`/Config/DeviceFeature.ini.
DeviceFeatureMaps::Maps ReadDeviceEventMaps(const std::filesystem::path& mouseFolder);

// What a model folder must hold and say to be shipped, for the catalogue's check: the
// notes of ReadModelCapabilities, then every section the kind needs ([LEDMAP], [LEDEN],
// [Config], [RANDOM]; a mouse also [KEYMAP] and a [Chip<n>]) and every [LEDEN] row as long
// as the kind's lighting page reads. Empty when the folder's feature file is complete.
std::vector<std::string> ModelFeatureProblems(const ModelCapabilities& model, size_t ledRowElements,
                                              bool mouse);

}  // namespace zorv
