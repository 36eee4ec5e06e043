#pragma once

// The mouse configuration in memory: what each mouse button does in each profile, the DPI
// stages, report rate and fire interval of each profile, the lighting of each profile and
// mode, the power settings, the values that describe the mouse model (its key map, its
// lighting mode map, its sensor's DPI gear list) and the configuration stamps; with the
// readers and writers of the device folder's files:
//   Config/DeviceFeature.ini      [KEYMAP] [LEDMAP] [Config] [Chip<id>] [ChipReset<id>]
//                                 [RANDOM] [LEDEN]
//   Config/MouseConfig.json       the user's configuration
//   Config/ResetMouseConfig.json  its factory copy, in the same form
//   *.Mouse.Config                exchange files: the same document and the mouse's name
// File names inside the device folder are matched without regard to letter case.
//
// Loading never leaves a member holding what an earlier load (another mouse) put there: the
// configuration read starts from built-in values, takes the factory copy over them and the
// user's file over that; a file that cannot be read whole is kept aside and reported, so
// that a later save does not write over what it held.
//
// Profiles 0 to 2 are shown, applied and have stages and lighting; the fourth key map and the
// fourth stamp are only read and written back.
//
// The model belongs to the UI thread. The apply worker works on a copy taken when it starts
// (MouseApplySnapshot).

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deviceconfig/ConfigFileRead.h"
#include "deviceconfig/LightingRecords.h"
#include "deviceconfig/ModelCapabilities.h"
#include "platform/AtomicFile.h"

namespace zorv {

// File names inside a mouse's device folder.
namespace mouse_file {
inline constexpr std::string_view kDeviceFeature = "Config/DeviceFeature.ini";
inline constexpr std::string_view kConfig = "Config/MouseConfig.json";
inline constexpr std::string_view kResetConfig = "Config/ResetMouseConfig.json";
}  // namespace mouse_file

inline constexpr int kMouseProfiles = 3;     // profiles with stages and lighting, shown and applied
inline constexpr int kMouseKeyMaps = 4;      // key maps and stamps kept in the files
inline constexpr int kMousePageKeys = 13;    // "btn_MouseKey_Click0" .. "btn_MouseKey_Click12"
inline constexpr int kMouseMappedKeys = 12;  // page keys with a [KEYMAP] entry (K1 .. K12)
inline constexpr int kMouseDeviceKeys = 16;  // device key numbers 1 .. 16, indexes 0 .. 15
inline constexpr int kDpiStages = 8;
inline constexpr std::string_view kMouseKeyPrefix = "btn_MouseKey_Click";
inline constexpr std::string_view kMouseMarkPrefix = "btn_MouseKey_Mark";
inline constexpr std::string_view kMouseColourPrefix = "ctrl_MouseLed_Col";
inline constexpr std::string_view kMouseStagePrefix = "ctrl_MouseAdv_Dpi";
inline constexpr std::string_view kNullGearText = "Null";
inline constexpr std::string_view kUnknownKeyText = "Unknown Key";

// Mouse function codes: what a mouse key does.
namespace mouse_fn {
inline constexpr int kNone = 0;
inline constexpr int kLeftButton = 1;
inline constexpr int kMiddleButton = 2;
inline constexpr int kRightButton = 3;
inline constexpr int kBackButton = 4;
inline constexpr int kForwardButton = 5;
inline constexpr int kDpiCycle = 6;
inline constexpr int kReportRateCycle = 10;
inline constexpr int kDpiUp = 11;
inline constexpr int kDpiDown = 12;
inline constexpr int kLighting4 = 16;
inline constexpr int kLighting2 = 17;
inline constexpr int kLighting1 = 20;
inline constexpr int kLighting1Key = 21;
inline constexpr int kProfileCycle = 22;
inline constexpr int kProfile1 = 23;  // 23 .. 26: profile 1 .. 4
inline constexpr int kProfile4 = 26;
inline constexpr int kPower = 27;
inline constexpr int kSleep = 28;
inline constexpr int kFirstMedia = 29;  // 29 .. 39: home .. stop
inline constexpr int kLastMedia = 39;
inline constexpr int kNextProfile = 50;
inline constexpr int kPreviousProfile = 51;
inline constexpr int kWake = 52;
inline constexpr int kLighting3 = 53;
inline constexpr int kFirstPreset = 100;  // 100 .. 102: presets B0 .. B2, 103 .. 110: A0 .. A7
inline constexpr int kFireKey = 102;
inline constexpr int kLastPreset = 110;
inline constexpr int kUserMacro = 120;  // and above: a user macro
}  // namespace mouse_fn

// "btn_MouseKey_Click" + n.
std::string MouseKeyName(int n);
// n of "btn_MouseKey_Click<n>" or "btn_MouseKey_Mark<n>" (decimal digits only); -1 otherwise.
int MouseKeyNumber(std::string_view controlName);

// One mouse key of one profile.
struct MouseKeyEntry {
  int defaultCode = 0;  // the key's factory function, [KEYMAP] K<n+1>_DEF
  int code = 0;         // mouse function code; 120 and above: a user macro
  std::string text;     // shown on the key button ("M:" + macro name for a macro), UTF-8
  std::string macGuid;  // the bound macro; empty when none
  std::string grpGuid;  // its group
  bool operator==(const MouseKeyEntry&) const = default;
};
// Control name -> entry; the 13 page keys in name order.
using MouseKeyMap = std::map<std::string, MouseKeyEntry>;

struct DpiStage {
  int enabled = 0;      // 0 or 1
  int gear = 1;         // 1-based index into the chip's gear list
  uint32_t colour = 0;  // 0xAARRGGBB
  bool operator==(const DpiStage&) const = default;
};

struct MouseAdvProfile {
  std::array<DpiStage, kDpiStages> stages{};
  int fireValue = 0;     // fire interval of the fire key
  int rateIndex = 0;     // report rate 0..3
  int currentStage = 0;  // 0..7
  bool operator==(const MouseAdvProfile&) const = default;
};

// The lighting of one profile: one record per page mode; record 0's curselmode is the
// profile's current page mode.
using MouseLedSet = LedSet;

// Function code -> the key popup's list item name ("ItemValue<code>_<name>") and the text
// shown on a key.
struct MouseKeyNameRecord {
  std::string itemName;
  std::string text;
};
using MouseKeyNameMap = std::map<int, MouseKeyNameRecord>;
// Every function the key popup offers, with English texts.
MouseKeyNameMap DefaultMouseKeyNames();

// [LEDEN]: page mode -> its row of texts (control name, preview picture, visibility flags).
using LedEnableRows = LedRows;

// What the feature-file read set right.
struct MouseFeatureRead {
  std::filesystem::path file;
  // Read whole: the model knows the mouse's keys, lighting modes and DPI gears. Otherwise
  // nothing is sent to the mouse (its keys and lighting would be sent as nothing).
  bool read = false;
  // What the user is told when it was not read: moved aside (too large), missing, or there
  // and unreadable; nothing is sent to the mouse then.
  std::optional<FileNotice> notice;
  std::vector<std::string> notes;  // one line per value that was out of range or unreadable
  bool ok() const { return read && notes.empty(); }
};

// How the configuration read went: the factory copy, then the user's file.
struct MouseConfigLoad {
  ConfigFileRead factory;
  ConfigFileRead config;
  std::vector<std::string> notes;  // values set right after the read (a left click given back)
  bool ok() const { return factory.ok() && config.ok() && notes.empty(); }
  // The lines worth showing; empty when both were read whole. A missing user file is not
  // a problem when the factory copy stands in for it.
  std::vector<std::string> Messages() const;
};

struct MouseConfigModel {
  // The model's folder in the shipped tree, where the factory copy is read (ShippedFileOf);
  // empty: from the device folder (a portable tree).
  std::filesystem::path shippedFolder;

  // ---- the mouse model, from DeviceFeature.ini
  int ledModeSwitchEnable = 0;    // [Config] LED_MODE_SW_EN, kept
  int writeTimes = 4;             // [Config] WriteTimes; below 1 reads as 4
  std::map<int, int> ledModeMap;  // page mode 0..13 -> device mode number (0: not on this model)
  uint16_t deviceModeMask = 0;
  int pageStageCount = 0;                                // [Config] UI_DPI_GEAR_NUM, 0 when missing
  std::vector<DpiGear> gears;                            // [Chip<chipId>] gears 1..N as gears[0..N-1] (DpiGear:
                                                         // display text, DPI value sent, 2-bit code sent)
  std::u16string remoteFirmwareVersion;                  // at most 8 UTF-16 units
  std::u16string remoteCustomVersion;                    // at most 16
  std::u16string dongleFirmwareVersion;                  // at most 8
  int keyCount = 0;                                      // [KEYMAP] KeyNum
  std::array<int, kMouseDeviceKeys> keyMap{};            // page key i -> device key number (K<i+1>_MAP)
  std::array<int, kMouseDeviceKeys> defaultFunctions{};  // page key i -> K<i+1>_DEF
  std::array<uint16_t, kMouseKeyMaps> stamps{};          // [RANDOM] Profile0..3
  int chipId = 0;  // sensor chip id from the status read (or the one known before); -1: none known

  // ---- power settings (res/Set.ini, the settings window)
  int powerSave = 0;      // [Set] SavePowerSelect: bit 6 of the lighting mode byte
  int sleepTime = 0;      // minutes
  int powerDownTime = 0;  // minutes
  int straightLine = 0;   // 0/1
  int ripple = 0;         // 0/1
  int liftOffIndex = 0;   // [Set] LODHeight

  // ---- the configuration, from MouseConfig.json
  int ver = 0;
  int currentProfile = 0;  // 0..2
  std::array<MouseKeyMap, kMouseKeyMaps> keyMaps;
  std::array<MouseAdvProfile, kMouseProfiles> adv{};
  std::array<MouseLedSet, kMouseProfiles> lighting{};

  MouseKeyNameMap keyNames = DefaultMouseKeyNames();

  // ---- DeviceFeature.ini

  // [KEYMAP], [LEDMAP], [Config], [Chip<chipId>] and [RANDOM] of the device folder's feature
  // file into the model. Values out of range are noted (and kept: the device writer skips
  // key numbers outside 1..16 and page keys from min(KeyNum, 12) on).
  MouseFeatureRead ReadMouseDeviceFeature(const std::filesystem::path& deviceFolder);

  // ---- MouseConfig.json and ResetMouseConfig.json

  // The key maps, stages, lighting, ver and current profile: built-in values, then the
  // factory copy, then the user's file over them. Key texts and default codes are set by
  // RefreshMouseKeyDefaults afterwards.
  MouseConfigLoad LoadMouseConfigJson(const std::filesystem::path& deviceFolder);
  // Reads a document over what the model holds; every member that cannot be taken keeps its
  // value and is noted in `problems` ("where: what"). Missing top-level objects are skipped.
  void MouseConfigFromJson(const nlohmann::json& document, std::vector<std::string>& problems);
  nlohmann::json MouseConfigToJson() const;
  // MouseConfigToJson written whole to `file`.
  WriteResult SaveMouseConfigJson(const std::filesystem::path& file) const;

  // ---- keys

  // Every entry of every key map: text = its function's name, default code = the [KEYMAP]
  // default of its page key.
  void RefreshMouseKeyDefaults();
  // The texts of a function code; "Unknown Key" when the name map lacks it.
  std::string MouseKeyDisplayName(int code) const;
  std::string MouseKeyItemName(int code) const;
  // The 13 page keys {default 0, code 0, text "InitNull", no GUIDs}.
  static MouseKeyMap KeyTemplate();

  // ---- DPI gears and stages

  int GearCount() const { return static_cast<int>(gears.size()); }
  // The text of a gear: gear 0 is taken as gear 1; a negative gear or one above the gear
  // count gives "Null".
  std::string DpiGearText(int gear) const;
  // The gear for a typed DPI value: the first gear whose text equals it; otherwise by the
  // leading number of the text (0 when it has none) against the leading numbers of the gear
  // texts: below the first gear the first, above the last the last, between two the nearer,
  // the higher on a tie. -1 when there are no gears.
  int NearestDpiGear(std::string_view text) const;
  // The gear of a stage of the current profile (0 for a stage out of range).
  int GetMouseDpiGear(int stage) const;
  // Every stage gear of profiles 0..2 into 1..N; without a gear list (N is 0) they stay.
  void ClampStageGears();
  // The stages of the current profile from the page stage count on are switched off (none
  // when the count is 0 or 8 and more); at least one stage stays enabled and the current
  // stage is an enabled one.
  void SwitchOffStagesBeyondPageCount();
  // The current profile's stages and the one-enabled-stage rule: stage b of profile p is
  // switched on or off. Returns false (nothing changed) when that would leave no stage on.
  // When the current stage is switched off, the next enabled stage after it (cyclically)
  // becomes current.
  bool SetDpiStageEnabled(int p, int b, bool enabled);

  // [ChipReset<chipId>] of the feature file: "profile<p>" (or "profile_reset<p>") holds the
  // eight stage gears of profile p joined by ",". Load sets the gears of the stages the line
  // names (at most 8); a missing line leaves the profile's gears as they are.
  void LoadChipReset(const std::filesystem::path& featureFile, std::string_view prefix);
  bool SaveChipReset(const std::filesystem::path& featureFile) const;
};

// [LEDEN] keys 0..13 of the device folder's feature file, each split at ","; a missing key
// gives a row of one empty text. Always the fourteen rows.
LedEnableRows ReadMouseLedEnable(const std::filesystem::path& deviceFolder);

// The sensor chip whose stage gears the feature file keeps: the first [ChipReset<n>] that
// has its [Chip<n>] gear list, else the first [Chip<n>]; -1 when the file names none.
int StoredChipId(const std::filesystem::path& featureFile);

// ---- *.Mouse.Config exchange files (the paths the user chose, taken as they are)

struct MouseExchangeResult {
  enum class Status {
    Done,
    Unreadable,   // the source or chosen file cannot be read
    NotConfig,    // not a mouse configuration (no JSON object, no "MouseName", damaged members)
    OtherMouse,   // names another mouse: nothing was replaced
    WriteFailed,  // the target could not be written (error says why)
  };
  Status status = Status::Done;
  std::string error;
  // WriteFailed: the user's file that could not be written and why (an import whose files
  // could not be written is undone whole).
  WriteResult written;
  bool ok() const { return status == Status::Done; }
};

// The stored configuration `source` with "MouseName" (the mouse name's UTF-16 code units)
// written whole to `target`.
MouseExchangeResult ExportMouseConfigFile(const std::filesystem::path& source,
                                          const std::filesystem::path& target, std::string_view mouseName);
// Whether a chosen exchange file would be stored by ImportMouseConfigFile (nothing is written);
// the configuration as checked goes to `checked` when given.
MouseExchangeResult CheckMouseConfigFile(const std::filesystem::path& chosen, const std::filesystem::path& target,
                                         std::string_view mouseName, const MouseConfigModel* current = nullptr,
                                         std::string* checked = nullptr);
// A chosen exchange file stored as `target` (the device folder's MouseConfig.json), only when
// it is a whole mouse configuration naming this mouse (ignoring ASCII case) whose every key
// holds a function of the mouse's table or a macro code with its macro binding. What is
// stored is the configuration as checked (read over the factory copy beside `target`, keys
// without a feature-file function from `current`), never the chosen bytes.
MouseExchangeResult ImportMouseConfigFile(const std::filesystem::path& chosen,
                                          const std::filesystem::path& target, std::string_view mouseName,
                                          const MouseConfigModel* current = nullptr);

}  // namespace zorv
