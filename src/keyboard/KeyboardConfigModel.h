#pragma once

// The keyboard configuration in memory: the key maps and lighting sets of the device's
// on-board slots, their factory copies, the profile file read last, the values that
// describe the keyboard model (key matrix, lighting mode map, write repeat count,
// configuration stamps) and the power settings; with the readers and writers of the
// device folder's files:
//   Config/DeviceFeature.ini  lighting mode map, Fn layer, repeat count, stamps
//   Config/KBconfig.ini       which key sits at which matrix place
//   Config/KBConfig.json      stored configuration of all slots (never written here)
//   Config/ResetKBConfig.json its factory copy
//   Config/Profile<N>.json    one named profile
//   *.KB.Config               exchange files chosen by the user
// File names inside the device folder are matched without regard to letter case.
//
// Loading never leaves a member holding what an earlier load (another keyboard, another
// profile) put there: every read starts from the factory values and takes from the file
// what it can read; a file that cannot be read whole is kept aside and reported.
//
// The members belong to the UI thread; the keyboard apply worker reads the slot maps,
// lighting sets, stamps and power settings and changes macro keys and stamps while the
// controller's busy flag keeps loads away.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "deviceconfig/ConfigFileRead.h"
#include "keyboard/KeyboardRecords.h"
#include "keys/MasterKeyTable.h"
#include "platform/AtomicFile.h"

namespace zorv {

class CMacroStore;
namespace configjson {
class ConfigJsonAhead;
}

// File names inside a keyboard's device folder.
namespace kb_file {
inline constexpr std::string_view kDeviceFeature = "Config/DeviceFeature.ini";
inline constexpr std::string_view kMatrix = "Config/KBconfig.ini";
// The matrix the keyboard came with, kept by the first key-matrix import (later imports keep
// theirs beside it under numbered names).
inline constexpr std::string_view kMatrixBackup = "Config/KBConfig_back.ini";
inline constexpr std::string_view kConfig = "Config/KBConfig.json";
inline constexpr std::string_view kResetConfig = "Config/ResetKBConfig.json";
// "Config/Profile<n>.json"
std::string ProfileFile(int n);
}  // namespace kb_file

// The scroll keys: their buttons on the keyboard page and, with the slot number after the
// name, their entries in a slot's key map.
inline constexpr std::string_view kScrollUpKey = "btn_KB_Scr_Up";
inline constexpr std::string_view kScrollDownKey = "btn_KB_Scr_Dn";

// A key-matrix file ([KBconfig] "row_col" = default key code) as read.
struct KeyMatrix {
  std::map<std::string, int, Utf16Order> places;  // all 160 places; 0 = no key there
  std::set<int> keys;                             // the keyboard's keys it places (default codes)
  bool everyPlaceNamed = false;                   // the file names all 160 places (none cut off)
  // Whether it places every key of `keys`.
  bool Places(const std::set<int>& wanted) const;
  // The file text that holds exactly these places.
  std::string Text() const;
};

// A key-matrix file, when it places at least one key of the keyboard (a fixed key or one of
// `extKeys`); none otherwise (missing, unreadable, another kind of file).
std::optional<KeyMatrix> ReadKeyMatrix(const std::filesystem::path& file, const ExtKeyMap& extKeys);

struct KeyboardConfigModel {
  // Lighting page: page mode indexes whose device code is 0x81 (A) and 0x84 (B), and the
  // colour place chosen for each.
  int singleColourModeA = 0;
  int singleColourModeB = 0;
  int singleColourA = 0;
  int singleColourB = 0;

  std::vector<KeyMap> slotMaps;     // slot 0..3; four after every configuration read
  std::vector<KeyMap> defaultMaps;  // factory key maps per slot; four after every read
  std::array<LedSet, kLedSetSlots> defaultLedSets{};
  std::array<LedSet, kLedSetSlots> slotLedSets{};

  // The profile file read last (LoadProfileFile); the caller copies them out.
  KeyMap workingMap;
  LedSet workingLedSet{};
  int workingSlot = 0;

  std::array<LedSet, kUsedSlots> importLedSets{};  // staging of the all-profiles importer

  // When set, the next profile-file build writes forcedSlot and clears the flag.
  bool forcedSlotFlag = false;
  int forcedSlot = 0;

  ExtKeyMap extKeys;
  std::array<std::vector<int>, kKeyMapSlots> macroCodesInUse;
  std::array<std::vector<MacroMemorySlot>, kKeyMapSlots> macroMemory;  // sorted by memId
  KeyMap masterKeys;  // the master key table's buttons with the extended keys, factory settings
  std::map<std::string, int, Utf16Order> matrixMap;  // "row_col" -> default code, 0 = empty
  // Where matrixMap came from: KBconfig.ini; a kept earlier matrix (matrixStandIn) because
  // KBconfig.ini places fewer keys than the kept ones; the file placing the most keys when
  // none places them all (only the keys it places are written to the keyboard); nowhere.
  enum class MatrixSource { None, File, Backup, Partial };
  MatrixSource matrixSource = MatrixSource::None;
  std::filesystem::path matrixStandIn;  // Backup, Partial: the file whose places are used
  bool matrixFilePlacesKeys = false;    // KBconfig.ini places some key (maybe not all)

  int ver = 0;
  int currentSlot = 0;  // "KBmain" "curporfile": the current slot, 0 or 1
  int writeTimes = 0;   // [Config] WriteTimes: repeats of a write; 4 when below 1
  std::array<uint16_t, kKeyMapSlots> configStamps{};  // [RANDOM] Profile0..3: each slot's stamp
  std::map<int, int> ledModeMap;  // [LEDMAP]: page mode 0..13 -> device mode code (0: the model lacks it)
  uint16_t deviceModeMask = 0;    // the device mode mask of [LEDMAP], or as the keyboard last reported it
  int sleepTime = 0;              // [Set] SleepTime, minutes
  int powerDownTime = 0;          // [Set] PDTime, minutes
  int fnLayer = 0;                // [Init] FnEn: 1 while the Fn layer is edited and sent

  CMacroStore* macroStore = nullptr;  // a link; never owned
  // The model's folder in the shipped tree, where the factory copy and the extended keys are
  // read (ShippedFileOf); empty: from the data folder (a portable tree).
  std::filesystem::path shippedFolder;

  // ---- Config/DeviceFeature.ini and Config/KBconfig.ini

  // [LEDMAP] into ledModeMap and deviceModeMask, [Init] FnEn into fnLayer, [Config]
  // WriteTimes into writeTimes (4 when missing or not above 0) and [RANDOM] Profile0..3 into
  // configStamps.
  void ReadDeviceFeature(const std::filesystem::path& dataFolder);
  // The extended keys, then the 160 places of KBconfig.ini into matrixMap. KBconfig.ini is
  // taken when it places every key that a kept earlier matrix (Config/KBConfig_back*.ini)
  // places, and, with no kept matrix, when no place is cut off. Else the first kept matrix
  // that does stands in; else the readable one placing the most keys is used for those keys
  // only; else no place holds a key (matrixSource says which).
  ExtKeysLoad LoadKBMatrixIni(const std::filesystem::path& dataFolder);
  // Whether some place of the matrix holds a key: only then can the key maps be written.
  bool HasKeyMatrix() const { return matrixSource != MatrixSource::None; }
  // The keyboard's keys the matrix places (default codes).
  std::set<int> PlacedKeys() const;
  // The first place (in matrixMap order) whose code is `code`, or "Null1".
  std::string GetKeyMatrixPos(int code) const;
  // matrixPos of every key of the default maps (true) or the slot maps (false).
  void UpdateKeyMatrixPos(bool useDefaults);
  // matrixPos of every key of one map.
  void SetKeyMatrixPos(KeyMap& map) const;

  // ---- Config/KBConfig.json and Config/ResetKBConfig.json

  // reset: ResetKBConfig.json into the default maps and lighting sets (starting from the
  // master key table and zero lighting). Otherwise KBConfig.json into the slot maps, slot
  // lighting sets, ver and currentSlot (starting from the default maps and sets, ver 0 and
  // slot 0). A current slot outside 0..1 reads as 0 and is reported.
  // `ahead`: workers that may have parsed the file already (ConfigJsonAhead).
  ConfigFileRead LoadKBConfigJson(const std::filesystem::path& dataFolder, bool reset,
                                  configjson::ConfigJsonAhead* ahead = nullptr);
  // ver, currentSlot and the slot lighting sets from `file` (its name matched ignoring case),
  // the sets starting from the default sets.
  ConfigFileRead LoadKBMainAndLed(const std::filesystem::path& file);

  // ---- Config/Profile<N>.json

  // The single-profile document of the forced slot (when the flag is set; it is cleared)
  // or the current slot.
  nlohmann::json BuildProfileJson();
  // The document of any key map and lighting set, naming `slot` as its "curporfile".
  static nlohmann::json ProfileJson(const KeyMap& keys, const LedSet& lighting, int slot);
  // Its text, as a profile file holds it.
  static std::string ProfileText(const KeyMap& keys, const LedSet& lighting, int slot);
  // BuildProfileJson, written whole to `file`. Refused (nothing written, the forced slot
  // flag still cleared) when the model has no key map for the slot.
  WriteResult WriteKbConfigFile(const std::filesystem::path& file);
  // A profile file into workingMap, workingLedSet and workingSlot, starting from the
  // factory map and set of the slot the file names (slot 0 when it names none in 0..3).
  ConfigFileRead LoadProfileFile(const std::filesystem::path& file, configjson::ConfigJsonAhead* ahead = nullptr);

  // ---- *.KB.Config exchange files (the path the user chose, taken as it is)

  // The current slot as a profile file holds it, with the macro store's groups.
  nlohmann::json BuildExportCurJson() const;
  // Slots 0 and 1 and the three lighting sets, with the macro store's groups.
  nlohmann::json BuildExportAllJson() const;
  // The forms written whole; refused when the keyboard has not been loaded.
  WriteResult WriteExportCurFile(const std::filesystem::path& file) const;
  WriteResult WriteExportAllFile(const std::filesystem::path& file) const;

  // ---- device macro memory

  // After the last edited key got a new function: a key of the current slot bound to a
  // macro (on the layer fnLayer names) takes the memory id of its macro, or the first free one.
  void UpdateMemInMacro(const std::string& keyName);
  // Rebuilds the four memory lists from the keys of the slot maps.
  void RebuildMacroMemoryLists();
  // A macro that the macro page deletes leaves the current slot's memory: its first record
  // with both GUIDs is removed. Returns whether one was.
  bool ReleaseMacroMemorySlot(std::string_view grpGuid, std::string_view macGuid);

  // True when slot `s` has a key map and a lighting set.
  bool HasSlot(int s) const;
};

}  // namespace zorv
