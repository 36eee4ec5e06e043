#pragma once

// The keyboard device writer: it copies the settings of the on-board slots into flat arrays
// in device order (staging), turns every key code into the 4-byte action the keyboard stores
// (Funcmatch), fills the keyboard request block one setting at a time and hands it to
// DeviceWrite.
//
// Device order: a key with the matrix position "i_j" (row 0..19, column 0..7) has the index
// i × 8 + j on the base layer and i × 8 + j + 160 on the Fn layer; a slot's two scroll keys
// ("btn_KB_Scr_Up<slot>", "btn_KB_Scr_Dn<slot>") have their own table (0 up, 1 down; the Fn
// layer's are written at 10 and 11). Keys without a matrix position ("Null1") are not
// staged.
//
// A whole slot is written in this order, each setting `repeat` times unless said:
//   select the slot                     2/2      (not for a keys-only write)
//   Fn scroll keys up, down             5/1      with their macros
//   scroll keys up, down                5/0      with their macros
//   40 batches of eight key actions     4/0, 4/1
//   the macros of the macro keys        8        once per macro place (below)
//   lighting header and mode record     9        (not for a keys-only write)
//   sleep time                          2/3      (not for a keys-only write)
// The slot's configuration stamp is not part of it: it is written by the apply only after
// everything else reached the device, so that a device whose write broke off never claims
// to hold the slot.
//
// Keys bound to the same macro share one place of the slot's macro memory (their memory id):
// a run sends the bytes of a place once, and a later key naming it sends only its action.
// Bytes that did not reach the device whole are sent again with the next key that names them.
//
// Every setting counts as written when at least one of its copies reached the device whole
// (the transport's refused-send count did not move). A write stops at the first setting
// that did not reach the device at all.
//
// Threads: staging and sending run on the apply worker, from a snapshot of the
// configuration taken on the UI thread (KeyboardApplySnapshot); the writer never reads the
// live model. Macros are looked up through the macro store's thread-safe lookup.

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/ApplyRequest.h"
#include "device/DeviceLink.h"
#include "device/WriteSteps.h"
#include "deviceconfig/Funcmatch.h"
#include "deviceconfig/WriterReport.h"
#include "keyboard/KeyboardConfigModel.h"
#include "keys/KeyNames.h"

namespace zorv {

class CMacroStore;

inline constexpr int kDeviceKeyIndexes = 320;  // 0..159 base layer, 160..319 Fn layer
inline constexpr int kFnLayerIndex = 160;
inline constexpr int kKeyBatches = 40;
inline constexpr int kKeysPerBatch = 8;
inline constexpr int kScrollFnOffset = 10;  // a Fn-layer scroll key's index: 10 up, 11 down

// What an apply run reads of the keyboard configuration: a copy of the model's slots 0 and 1
// and of the values that describe them, taken on the UI thread when the run starts.
struct KeyboardApplySnapshot {
  std::array<KeyMap, kUsedSlots> slotMaps;
  std::array<KeyMap, kUsedSlots> defaultMaps;
  std::array<LedSet, kUsedSlots> slotLedSets{};
  std::array<uint16_t, kKeyMapSlots> stamps{};
  std::map<int, int> ledMap;  // page mode -> device mode code
  uint16_t modeMask = 0;
  int sleepTime = 0;  // minutes
  int fnEn = 0;
  int singleColourModeA = 0;
  int singleColourModeB = 0;
  int singleColourA = 0;
  int singleColourB = 0;
  int writeTimes = 0;
  ExtKeyMap extKeys;
  bool loaded = false;  // the model had a key matrix and key maps and lighting for slots 0 and 1
  // The key matrix does not place every key: only the keys it places are written, each on
  // its own, and the device keeps what its other places hold.
  bool placedKeysOnly = false;

  static KeyboardApplySnapshot Of(const KeyboardConfigModel& model);
};

// One key in device order: its code and, for a user macro, the macro it plays.
struct StagedKey {
  int code = 0;
  std::string grpGuid;
  std::string macGuid;
  int memId = 0;
  bool operator==(const StagedKey&) const = default;
};

// The lighting of a slot as the device takes it.
struct StagedLighting {
  uint8_t modeCode = 0;     // the device's mode code
  int brightnessValue = 0;  // 6 - brightness
  uint8_t speed = 0;
  int direction = 0;
  uint8_t colourMask = 0;                       // bit i: colour place i is on
  std::array<uint32_t, kLedColours> colours{};  // COLORREF 0x00BBGGRR
  bool operator==(const StagedLighting&) const = default;
};

struct StagedSlot {
  std::array<StagedKey, kDeviceKeyIndexes> keys;
  std::bitset<kDeviceKeyIndexes> placed;  // the indexes a key of the key map was staged at
  std::array<StagedKey, 2> scroll;    // base layer: up, down
  std::array<StagedKey, 2> fnScroll;  // Fn layer: up, down
  StagedLighting lighting;
};

// A key whose macro binding the wireless staging replaced by the key's default function:
// the apply hands it to the UI thread, which changes the model the same way.
struct MacroBindingRemoval {
  int slot = 0;
  std::string keyName;
  bool fnLayer = false;
  int code = 0;      // the default map's code
  std::string text;  // its name
  bool operator==(const MacroBindingRemoval&) const = default;
};

// What StageKey staged.
enum class StagedKeyKind { None, Matrix, Scroll };

class KeyboardDeviceWriter {
 public:
  explicit KeyboardDeviceWriter(DeviceLink& link);
  KeyboardDeviceWriter(const KeyboardDeviceWriter&) = delete;
  KeyboardDeviceWriter& operator=(const KeyboardDeviceWriter&) = delete;

  // Where Funcmatch and the macro uploads find macros; null: no macro is found.
  void SetMacroStore(const CMacroStore* store) { macroStore_ = store; }
  void SetRepeatCount(int count) { repeat_ = count < 1 ? 1 : count; }
  int RepeatCount() const { return repeat_; }
  // The settings of a whole write (InitApply), each counted when it has gone.
  WriteSteps& Steps() { return steps_; }

  // ---- staging

  // The slot's lighting, stamp and sleep time, and the one named key on the given layer: a
  // scroll key of the slot or a key with a matrix position (None: the slot has no such key,
  // and the key index keeps its value).
  StagedKeyKind StageKey(const KeyboardApplySnapshot& model, int slot, std::string_view keyName,
                         bool fnLayer);
  // Every key of slots 0 and 1 (both layers, the scroll keys too), the lighting of both and
  // all four stamps; `slot` becomes the staged slot. In wireless mode a key bound to a user
  // macro is staged with the default map's code instead, and the change is returned for the
  // model (`names` gives the new texts; may be null).
  std::vector<MacroBindingRemoval> StageAllSlots(const KeyboardApplySnapshot& model, int slot, bool wireless,
                                                 const KeyNameMap* names);
  // Only the keys of slots 0 and 1, as StageAllSlots without the wireless change.
  void StageAllSlotKeys(const KeyboardApplySnapshot& model);
  // The staged stamp of a slot (0..3), as the stamp write sends it.
  void SetStagedStamp(int slot, uint16_t stamp);

  // ---- sending

  // Writes the staged slot to the device in the order above. keysOnly: only the scroll keys,
  // the batches and the macros. With a matrix that places only some keys, the staged keys go
  // one by one in place of the batches, each with its macro. In wireless mode the macros are not uploaded (unless
  // keysOnly).
  WriterReport InitApply(bool keysOnly, bool wireless);
  // One setting of the slot, sent once: Key the staged key, ScrollKey the staged scroll key,
  // Lighting the slot's lighting, Power the sleep time; the others are not the keyboard's and
  // send nothing. True when it reached the device (or there was nothing to send).
  bool SendSetting(ApplySetting setting, int slot);
  // An item of the settings request, sent once: the stamp, the slot's selection or the sleep
  // time (the mouse's items send nothing). True as SendSetting.
  bool SendSettingsItem(SettingsItem item, int slot);
  // Each `repeat` times; true when one copy reached the device.
  bool SendSettingRepeated(ApplySetting setting, int slot);
  bool SendSettingsItemRepeated(SettingsItem item, int slot);
  // Opcode 0x81: the wireless link's reset. Its result.
  int SendResync();

  // The action of a staged key; for a user macro also the macro's actions (null when none
  // is to be uploaded: no such macro, or no actions).
  KeyAction Funcmatch(const StagedKey& key, uint16_t blockKeyIndex, std::optional<MacroActions>* macro);
  void NoteMacroNotSent(int memId);
  void NoteMacroNotTaken(const std::string& grpGuid, const std::string& macGuid);

  // ---- what was staged (for the worker and the tests)

  const StagedSlot& Staged(int slot) const { return slots_[static_cast<size_t>(slot)]; }
  uint16_t StagedStamp(int slot) const { return stamps_[static_cast<size_t>(slot)]; }
  int StagedSlotNumber() const { return slot_; }
  int KeyIndex() const { return keyIndex_; }
  bool ScrollFnLayer() const { return scrollFnLayer_; }
  int SleepTime() const { return sleepTime_; }
  uint16_t ModeMask() const { return modeMask_; }
  const std::vector<int>& MacroKeyList() const { return macroKeys_; }
  // What the sends since InitApply or ClearReport found.
  const WriterReport& LastReport() const { return report_; }
  // A run starts with it (or with InitApply): the report is emptied and the macro places the
  // run sent are forgotten.
  void ClearReport() {
    report_ = WriterReport{};
    sentMacros_.clear();
  }

 private:
  void StageCommon(const KeyboardApplySnapshot& model, int slot);
  void StageLighting(const KeyboardApplySnapshot& model, int slot);
  void ClearKeys();
  // The keys of slots 0 and 1; with `removals`, macro keys get their default function.
  void StageSlotKeys(const KeyboardApplySnapshot& model, std::vector<MacroBindingRemoval>* removals,
                     const KeyNameMap* names);
  // Sends a key action (opcode 4 or 5 as the block says) and, for a macro key, then the
  // macro. True when every frame reached the device.
  bool SendKey(uint8_t opcode, uint16_t blockKeyIndex, uint32_t scrollKey, const StagedKey& key);
  void SendMacro(uint16_t keyIndex, int memId, const MacroActions& actions);
  void WriteSlotMacros();
  // Runs `send` `repeat_` times; true when one run sent nothing that was refused.
  template <class Send>
  bool Repeated(Send send);
  uint32_t Refused() const;

  DeviceLink& link_;
  const CMacroStore* macroStore_ = nullptr;
  std::array<StagedSlot, kUsedSlots> slots_;
  std::array<uint16_t, kKeyMapSlots> stamps_{};
  int slot_ = 0;
  int sleepTime_ = 0;
  uint16_t modeMask_ = 0;
  std::map<int, int> modeMap_;
  int keyIndex_ = 0;
  bool scrollFnLayer_ = false;
  bool placedKeysOnly_ = false;
  std::vector<int> macroKeys_;
  // The macro places this run filled: (slot, memory id) -> the actions sent there.
  std::map<std::pair<int, int>, MacroActions> sentMacros_;
  int repeat_ = 4;
  WriterReport report_;
  WriteSteps steps_;
};

}  // namespace zorv
