#pragma once

// The mouse device writer: the pages edit the mouse configuration in page terms (key names,
// gear numbers, colours 0xAARRGGBB, page lighting modes); the device takes it in device
// terms (key actions by device key, DPI values and codes, COLORREF colours, device lighting
// modes). FillMouseDeviceModel makes the image of a configuration in device order
// (MouseDeviceModel); SendSetting and SendSettingsItem fill the mouse request block for one
// setting of one profile and hand it to DeviceWrite.
//
// A whole profile is written in this order, each setting `repeat` times in a row:
//   switch to the profile            2/2
//   report rate                      3
//   the key action of every key      4      with the macro it plays (8), key by key
//   DPI table                        6
//   DPI stage colours                7
//   lighting header and record       9
//   sleep, power-down, line, lift    2/3, 2/4, 2/5, 2/6
// The profile's configuration stamp (2/1) is not part of it: the apply writes it after
// everything else reached the device, so that a mouse whose write broke off never claims to
// hold the profile.
//
// Every setting counts as written when at least one of its copies reached the device (the
// transport's refused-send count of the mouse did not move). A whole write stops at the
// first setting that did not reach the device at all.
//
// A macro key's action is 0A, loop mode, d, 00: it names the macro memory by its device key
// d, and its macro is uploaded with memory id d.
//
// Threads: the apply worker, from a snapshot taken on the UI thread; macros are looked up
// through the macro store's thread-safe lookup.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/ApplyRequest.h"
#include "device/DeviceLink.h"
#include "device/WriteSteps.h"
#include "deviceconfig/Funcmatch.h"
#include "deviceconfig/WriterReport.h"
#include "macro/MacroRecords.h"
#include "mouse/MouseConfigModel.h"

namespace zorv {

class CMacroStore;

// What an apply run reads of the mouse configuration: a copy of the model's profiles and of
// the values that describe the mouse, taken on the UI thread when the run starts.
struct MouseApplySnapshot {
  std::array<MouseKeyMap, kMouseProfiles> keyMaps;
  std::array<MouseAdvProfile, kMouseProfiles> adv{};
  std::array<MouseLedSet, kMouseProfiles> lighting{};
  std::vector<DpiGear> gears;
  std::map<int, int> ledModeMap;
  uint16_t deviceModeMask = 0;
  int keyCount = 0;
  std::array<int, kMouseDeviceKeys> keyMap{};
  std::array<uint16_t, kMouseKeyMaps> stamps{};
  int currentProfile = 0;
  int chipId = 0;
  int writeTimes = 4;
  int sleepTime = 0;
  int powerDownTime = 0;
  int straightLine = 0;
  int ripple = 0;
  int liftOffIndex = 0;
  int powerSave = 0;
  bool loaded = false;  // the model has key maps for profiles 0..2

  static MouseApplySnapshot Of(const MouseConfigModel& model);
};

// One configuration in device order (profiles p 0..2, stages k 0..7, device keys d 0..15,
// page keys n).
struct MouseDeviceModel {
  std::array<std::array<int, kMouseDeviceKeys>, kMouseProfiles> codeByDeviceKey{};
  std::array<std::array<std::string, kMouseDeviceKeys>, kMouseProfiles> grpGuidByDeviceKey;
  std::array<std::array<std::string, kMouseDeviceKeys>, kMouseProfiles> macGuidByDeviceKey;
  std::array<int, kMouseDeviceKeys> deviceKeyOfPageKey{};  // -1: the page key is not sent
  int keyCount = 0;
  bool noGearList = false;  // the sensor chip's gears are not known: the DPI table is not sent
  std::array<std::array<int, kMouseProfiles>, kDpiStages> dpiValue{};
  std::array<std::array<int, kMouseProfiles>, kDpiStages> dpiCode{};
  std::array<std::array<int, kMouseProfiles>, kDpiStages> stageEnabled{};
  std::array<std::array<uint32_t, kMouseProfiles>, kDpiStages> stageColour{};  // COLORREF
  uint8_t currentProfile = 0;
  std::array<uint8_t, kMouseProfiles> currentStage{};
  std::array<uint8_t, kMouseProfiles> reportRateCode{};
  std::array<int, kMouseProfiles> fireValue{};
  std::map<int, int> ledModeMap;
  std::array<uint8_t, kMouseProfiles> modeByte{};  // keeps its value when the map lacks the mode
  std::array<int, kMouseProfiles> brightnessValue{};
  std::array<uint8_t, kMouseProfiles> speed{};
  std::array<int, kMouseProfiles> direction{};
  uint16_t deviceModeMask = 0;
  std::array<std::array<uint32_t, kMouseProfiles>, kLedColours> lightingColours{};  // COLORREF
  std::array<uint8_t, kMouseProfiles> colourMask{};
  std::array<uint16_t, kMouseKeyMaps> stamps{};
  int sleepTime = 0;
  int powerDownTime = 0;
  int straightLine = 0;
  int ripple = 0;
  uint8_t lineByte = 0;
  uint8_t liftOffCode = 0;
  int powerSave = 0;
};

// What the device holds of the current profile's state; -1 where nothing was read.
struct MouseReadBack {
  int mode = -1;   // page lighting mode
  int stage = -1;  // current DPI stage 0..7
  int rate = -1;   // report-rate index 0..3
};

// Report rate index 3 -> code 1, 2 -> 2, 1 -> 4, any other -> 8; and back (1 -> 3, 2 -> 2,
// 4 -> 1, any other -> 0).
uint8_t ReportRateCode(int rateIndex);
int ReportRateIndex(int code);
// The lift-off code of a lift-off height index on a sensor chip: chip 6: 0 -> 0, 1 -> 2;
// chip 7: 0 -> 2, 1 -> 3; other indexes kept; any other chip 0.
uint8_t LiftOffCode(int chipId, int index);
// The 4-byte key action of a mouse function code that is not a user macro; `deviceKey` is
// the key's device key index, which the preset macro functions name.
KeyAction MouseKeyAction(int code, uint8_t deviceKey);

class MouseDeviceWriter {
 public:
  explicit MouseDeviceWriter(DeviceLink& link);
  MouseDeviceWriter(const MouseDeviceWriter&) = delete;
  MouseDeviceWriter& operator=(const MouseDeviceWriter&) = delete;

  // Where user macros are found; null: none is.
  void SetMacroStore(const CMacroStore* store) { macroStore_ = store; }
  void SetRepeatCount(int count) { repeat_ = count < 1 ? 1 : count; }
  int RepeatCount() const { return repeat_; }
  // The settings of a whole write (InitMouseApply), each counted when it has gone.
  WriteSteps& Steps() { return steps_; }
  // The preset macros of functions 103..110 (A, 8 entries) and 100..102 (B, 3 entries).
  void SetPresetMacros(std::vector<MacroEntry> a, std::vector<MacroEntry> b);
  // Whether the preset macro of a preset or fire function (100..110) is held.
  bool HasPreset(int code) const;

  // Refills the device model from a snapshot.
  void FillMouseDeviceModel(const MouseApplySnapshot& snapshot);
  const MouseDeviceModel& Model() const { return model_; }
  // The stamp a stamp write (2/1) of profile p sends.
  void SetStagedStamp(int p, uint16_t stamp);
  // The key a Key or FireKeys setting sends: page key n, at its device key in the current profile.
  // False when the page key is not sent (no device key 1..16, or beyond the key count).
  bool SetEditedPageKey(int n);
  int EditedDeviceKey() const { return editedDeviceKey_; }
  // Set while fire keys are sent again with a new fire interval; a fire key's preset clears it.
  void SetFireKeys(bool on) { fireKeys_ = on; }
  bool FireKeys() const { return fireKeys_; }

  // One setting of profile p, sent once: ReportRate, Key and FireKeys (the edited key),
  // DpiTable, DpiColours, Lighting; Power names no one item (SendSettingsItem sends it) and
  // ScrollKey is not the mouse's: they send nothing. True when every frame reached the device
  // (or there was nothing to send).
  bool SendSetting(ApplySetting setting, int p);
  // An item of the settings request of profile p, sent once. True as SendSetting.
  bool SendSettingsItem(SettingsItem item, int p);
  // Each `repeat` times; true when one copy reached the device.
  bool SendSettingRepeated(ApplySetting setting, int p);
  bool SendSettingsItemRepeated(SettingsItem item, int p);
  // The key action of a function code for the edited device key, and the macro to upload
  // with it (none for a macro function without actions). 1, or 0 for a macro function with
  // no actions.
  int EncodeMouseKeyAction(int code, int p, KeyAction& action, std::optional<MacroActions>& upload);
  void NoteMacroNotSent(int deviceKey);

  // Writes the current profile whole, in the order above.
  WriterReport InitMouseApply();
  // Reads back the device's lighting mode, current DPI stage and report rate.
  MouseReadBack ReadBackMouseState();

  const WriterReport& LastReport() const { return report_; }
  void ClearReport() { report_ = WriterReport{}; }

 private:
  bool SendKey(int p);
  template <class Send>
  bool Repeated(Send send);
  uint32_t Refused() const;

  DeviceLink& link_;
  const CMacroStore* macroStore_ = nullptr;
  std::vector<MacroEntry> presetsA_;
  std::vector<MacroEntry> presetsB_;
  MouseDeviceModel model_;
  int editedPageKey_ = -1;
  int editedDeviceKey_ = -1;
  bool fireKeys_ = false;
  int repeat_ = 4;
  WriterReport report_;
  WriteSteps steps_;
};

}  // namespace zorv
