/*
 * Writes a keyboard configuration to the device in two phases. The staging methods turn a snapshot
 * of the model into device values held per slot, and the sending methods then fill the link's
 * shared request block from those values, so staging has to come first. InitApply writes the
 * staged slot as a run of counted steps and stops at the first one that fails, while SendSetting
 * sends a single item. Whether a request arrived is judged by the transport's count of refused
 * sends, compared before and after it. Macros the device did not get are collected in the report.
 */
#include "keyboard/KeyboardDeviceWriter.h"

#include <algorithm>

#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "platform/Log.h"

namespace zorv {
namespace {

// 0 up, 1 down for the scroll keys of `slot`; -1 for any other name.
int ScrollKeyOf(std::string_view name, int slot) {
  // A scroll key's name ends in its slot number, so the scroll names of another slot give -1 here.
  const std::string number = std::to_string(slot);
  if (name == std::string(kScrollUpKey) + number) return 0;
  if (name == std::string(kScrollDownKey) + number) return 1;
  return -1;
}

// Accepts one to three digits, which keeps the value at 999 or less and rules out overflow. On
// failure the output is left untouched.
bool ParseNumber(std::string_view text, int& out) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

// The base-layer device index of a matrix position "i_j", or -1 when it names none.
int MatrixIndex(std::string_view position) {
  const size_t bar = position.find('_');
  if (bar == std::string_view::npos) return -1;
  int row = 0;
  int column = 0;
  // "2_5" gives row 2 and column 5, so 2 * 8 + 5 = 21. A missing part or a second bar makes
  // ParseNumber fail, and the position then names no key.
  if (!ParseNumber(position.substr(0, bar), row) || !ParseNumber(position.substr(bar + 1), column)) return -1;
  if (row >= kMatrixRows || column >= kMatrixColumns) return -1;
  return row * kMatrixColumns + column;
}

// Takes from one layer just what sending needs: the code and the ids that lead to a macro. The
// display text is left behind.
StagedKey StagedLayer(const KeySetting& key, bool fn) {
  const ConstKeyLayer layer = key.Layer(fn);
  return {layer.code, layer.grpGuid, layer.macGuid, layer.memMacId};
}

}  // namespace

// Copies the values an apply needs, so that staging reads one consistent state whatever happens to
// the model afterwards.
KeyboardApplySnapshot KeyboardApplySnapshot::Of(const KeyboardConfigModel& model) {
  KeyboardApplySnapshot s;
  // Without a key matrix every key would be written as "no function": nothing is sent.
  s.loaded = model.HasSlot(0) && model.HasSlot(1) && model.HasKeyMatrix();
  // With a partial matrix some places have no known key; this flag later makes InitApply write the
  // placed keys one at a time instead of in batches.
  s.placedKeysOnly = model.matrixSource == KeyboardConfigModel::MatrixSource::Partial;
  for (size_t slot = 0; slot < kUsedSlots; ++slot) {
    // A slot without a map leaves an empty one in the snapshot, so staging can index both slots
    // without asking again.
    if (slot < model.slotMaps.size()) s.slotMaps[slot] = model.slotMaps[slot];
    if (slot < model.defaultMaps.size()) s.defaultMaps[slot] = model.defaultMaps[slot];
    s.slotLedSets[slot] = model.slotLedSets[slot];
  }
  s.stamps = model.configStamps;
  s.ledMap = model.ledModeMap;
  s.modeMask = model.deviceModeMask;
  s.sleepTime = model.sleepTime;
  s.fnEn = model.fnLayer;
  s.singleColourModeA = model.singleColourModeA;
  s.singleColourModeB = model.singleColourModeB;
  s.singleColourA = model.singleColourA;
  s.singleColourB = model.singleColourB;
  s.writeTimes = model.writeTimes;
  s.extKeys = model.extKeys;
  return s;
}

KeyboardDeviceWriter::KeyboardDeviceWriter(DeviceLink& link) : link_(link) {}

// The count runs on across requests, so one reading says nothing by itself; callers compare two
// readings taken around a send.
uint32_t KeyboardDeviceWriter::Refused() const {
  return link_.transport().RefusedSends(DeviceKind::Keyboard);
}

// Sends the full number of times, also after a success, and reports success if at least one pass
// arrived: with three passes and the second refused, the result is true. With a repeat count of
// zero nothing is sent and the result is false.
template <class Send>
bool KeyboardDeviceWriter::Repeated(Send send) {
  bool arrived = false;
  for (int i = 0; i < repeat_; ++i) {
    const uint32_t before = Refused();
    const bool sent = send();
    if (sent && Refused() == before) arrived = true;
  }
  return arrived;
}

// ---- staging

void KeyboardDeviceWriter::StageCommon(const KeyboardApplySnapshot& model, int slot) {
  sleepTime_ = model.sleepTime;
  // InitApply writes this slot, and SendMacro uses it to remember which macros were uploaded
  // where, so it has to be right before either runs.
  slot_ = slot;
  modeMap_ = model.ledMap;
  modeMask_ = model.modeMask;
}

// Turns the record of the slot's selected mode into device values. The slot is used as an index
// without a check, so callers pass a kept slot only.
void KeyboardDeviceWriter::StageLighting(const KeyboardApplySnapshot& model, int slot) {
  const LedSet& set = model.slotLedSets[static_cast<size_t>(slot)];
  const int m = set[0].curselmode;
  // A set whose current mode is no page mode stages nothing; the slot keeps what it had.
  if (m < 0 || m >= kLedModes) return;
  StagedLighting& out = slots_[static_cast<size_t>(slot)].lighting;
  // A mode that is missing from the lighting map leaves the code staged earlier, while the values
  // below are replaced all the same.
  if (const auto code = model.ledMap.find(m); code != model.ledMap.end()) {
    out.modeCode = static_cast<uint8_t>(code->second & 0xFF);
  }
  const LedMode& record = set[static_cast<size_t>(m)];
  // The device counts brightness the other way round: 4 is staged as 2 and 0 as 6. Clamping comes
  // first, so a value outside the model's range is treated as the nearest end.
  out.brightnessValue = 6 - std::clamp(record.brightnessvalue, 0, kMaxLedBrightness);
  out.speed = static_cast<uint8_t>(record.frequencyvalue & 0xFF);
  out.direction = record.directionsel;
  // Cleared first because the loop only adds bits. Places 0 and 2 lit give 1 + 4 = 5.
  out.colourMask = 0;
  for (size_t i = 0; i < kLedColours; ++i) {
    // A list shorter than the number of places is filled up with default colours, so no staged
    // colour is left over from an earlier mode.
    const LedColour colour = i < record.colours.size() ? record.colours[i] : LedColour{};
    bool enabled = colour.enabled != 0;
    // The single-colour modes light only the place chosen for them.
    if (m == model.singleColourModeA) {
      enabled = static_cast<int>(i) == model.singleColourA;
    } else if (m == model.singleColourModeB) {
      enabled = static_cast<int>(i) == model.singleColourB;
    }
    if (enabled) out.colourMask = static_cast<uint8_t>(out.colourMask | (1u << i));
    // Staged for unlit places too; the mask alone decides which places light up.
    out.colours[i] = ColourRef(colour.colour);
  }
}

// Empties the key stages of each slot, so a key that has left the map does not linger from an
// earlier run. Lighting and stamps are kept.
void KeyboardDeviceWriter::ClearKeys() {
  for (StagedSlot& slot : slots_) {
    slot.keys.fill(StagedKey{});
    slot.placed.reset();
    slot.scroll.fill(StagedKey{});
    slot.fnScroll.fill(StagedKey{});
  }
}

// Prepares one key for SendSetting. The result tells the caller whether the key belongs to the
// matrix or the scroll wheel, and the key index and layer are remembered for the send. With a
// valid slot, the stamp and the lighting are staged even when the key is then not found.
StagedKeyKind KeyboardDeviceWriter::StageKey(const KeyboardApplySnapshot& model, int slot,
                                             std::string_view keyName, bool fnLayer) {
  if (slot < 0 || slot >= kUsedSlots) return StagedKeyKind::None;
  StageCommon(model, slot);
  stamps_[static_cast<size_t>(slot)] = model.stamps[static_cast<size_t>(slot)];
  StageLighting(model, slot);

  const KeyMap& map = model.slotMaps[static_cast<size_t>(slot)];
  const auto found = map.find(std::string(keyName));
  if (found == map.end()) return StagedKeyKind::None;
  const KeySetting& key = found->second;
  StagedSlot& staged = slots_[static_cast<size_t>(slot)];
  // Scroll keys are recognised by name before their matrix position is looked at, because they are
  // staged in arrays of their own with index 0 or 1.
  if (const int scroll = ScrollKeyOf(keyName, slot); scroll >= 0) {
    keyIndex_ = scroll;
    scrollFnLayer_ = fnLayer;
    if (fnLayer) {
      staged.fnScroll[static_cast<size_t>(scroll)] = StagedLayer(key, true);
    } else {
      staged.scroll[static_cast<size_t>(scroll)] = StagedLayer(key, false);
    }
    return StagedKeyKind::Scroll;
  }
  const int index = MatrixIndex(key.matrixPos);
  if (index < 0) return StagedKeyKind::None;
  // Both layers share one array, the Fn layer starting at kFnLayerIndex: place 21 is staged at 21,
  // or at 21 + kFnLayerIndex for Fn.
  keyIndex_ = fnLayer ? index + kFnLayerIndex : index;
  staged.keys[static_cast<size_t>(keyIndex_)] = fnLayer ? StagedLayer(key, true) : StagedLayer(key, false);
  return StagedKeyKind::Matrix;
}

std::vector<MacroBindingRemoval> KeyboardDeviceWriter::StageAllSlots(const KeyboardApplySnapshot& model,
                                                                     int slot, bool wireless,
                                                                     const KeyNameMap* names) {
  StageCommon(model, slot);
  std::vector<MacroBindingRemoval> removals;
  // The list of removals doubles as the switch for replacing macros: a null pointer keeps them.
  // The snapshot is not changed, so the caller learns of replaced bindings from the returned list.
  StageSlotKeys(model, wireless ? &removals : nullptr, names);
  for (int s = 0; s < kUsedSlots; ++s) StageLighting(model, s);
  stamps_ = model.stamps;
  return removals;
}

// Stages the keys of the kept slots with their macros and leaves the slot to write, the lighting
// and the stamps as they were.
void KeyboardDeviceWriter::StageAllSlotKeys(const KeyboardApplySnapshot& model) {
  StageSlotKeys(model, nullptr, nullptr);
}

void KeyboardDeviceWriter::StageSlotKeys(const KeyboardApplySnapshot& model,
                                         std::vector<MacroBindingRemoval>* removals,
                                         const KeyNameMap* names) {
  // Needed because the loop touches just the places that have a key; the rest must read as empty
  // and unplaced.
  ClearKeys();
  placedKeysOnly_ = model.placedKeysOnly;
  for (int s = 0; s < kUsedSlots; ++s) {
    StagedSlot& staged = slots_[static_cast<size_t>(s)];
    const KeyMap& defaults = model.defaultMaps[static_cast<size_t>(s)];
    for (const auto& [name, setting] : model.slotMaps[static_cast<size_t>(s)]) {
      if (const int scroll = ScrollKeyOf(name, s); scroll >= 0) {
        staged.scroll[static_cast<size_t>(scroll)] = StagedLayer(setting, false);
        staged.fnScroll[static_cast<size_t>(scroll)] = StagedLayer(setting, true);
        continue;
      }
      const int index = MatrixIndex(setting.matrixPos);
      // A key without a usable matrix position has no device index and is left out.
      if (index < 0) continue;
      // A working copy: the macro replacement below changes it, and the snapshot has to stay as it
      // is.
      KeySetting key = setting;
      if (removals != nullptr) {
        // The wireless link carries no macros: a macro key gets its default function.
        const auto fallback = defaults.find(name);
        // The layers are judged separately, so a key with a macro on Fn alone keeps its base
        // function.
        for (const bool fn : {false, true}) {
          // The layer refers to the fields of the working copy, so the assignments below change
          // what is staged afterwards.
          const KeyLayer layer = key.Layer(fn);
          if (!IsMacroCode(layer.code)) continue;
          // A key without a default entry gets code 0. The macro's ids are cleared along with the
          // code, so nothing staged still points to the macro.
          layer.code = fallback == defaults.end() ? 0 : fallback->second.Layer(fn).code;
          layer.memMacId = 0;
          layer.grpGuid.clear();
          layer.macGuid.clear();
          const std::string text = names != nullptr ? GetKeyName(layer.code, *names, model.extKeys) : std::string();
          layer.text = text;
          removals->push_back({s, name, fn, layer.code, text});
        }
      }
      staged.keys[static_cast<size_t>(index)] = StagedLayer(key, false);
      staged.keys[static_cast<size_t>(index + kFnLayerIndex)] = StagedLayer(key, true);
      // Both layers are marked as placed, since a known key is written on both, even when one of
      // them has no function.
      staged.placed.set(static_cast<size_t>(index));
      staged.placed.set(static_cast<size_t>(index + kFnLayerIndex));
    }
  }
}

// Changes the staged copy alone; the device gets it with the next settings item, which carries the
// whole set of stamps. A slot out of range is ignored.
void KeyboardDeviceWriter::SetStagedStamp(int slot, uint16_t stamp) {
  if (slot >= 0 && slot < kKeyMapSlots) stamps_[static_cast<size_t>(slot)] = stamp;
}

// ---- sending

KeyAction KeyboardDeviceWriter::Funcmatch(const StagedKey& key, uint16_t blockKeyIndex,
                                          std::optional<MacroActions>* macro) {
  // Emptied first, so that afterwards it holds a value only if there is a macro to upload. Callers
  // rely on this to decide about the second request.
  if (macro != nullptr) macro->reset();
  if (!IsMacroCode(key.code)) return FuncmatchAction(key.code, blockKeyIndex);
  std::optional<MacroActions> actions;
  // Without a macro store the lookup is skipped and the key is treated like one whose macro is
  // gone.
  if (macroStore_ != nullptr) actions = macroStore_->FindMacroActions(key.grpGuid, key.macGuid);
  // A macro that is gone, or has no actions, leaves the key without a function.
  if (!actions || actions->num == 0) return FuncmatchAction(kKeyCodeNoFunction, blockKeyIndex);
  // One the device does not take is not uploaded: the key goes without a function rather
  // than play what its memory held before, and the run's report names the macro.
  if (!DeviceTakesMacro(*actions)) {
    NoteMacroNotSent(key.memId);
    NoteMacroNotTaken(key.grpGuid, key.macGuid);
    return FuncmatchAction(kKeyCodeNoFunction, blockKeyIndex);
  }
  const KeyAction action = MacroKeyAction(actions->rptType, key.memId);
  // The caller gets the remapped actions, so SendMacro also compares and remembers them in that
  // form.
  if (macro != nullptr) *macro = RemapMacroCodes(*actions);
  return action;
}

// Uploads a macro unless the same actions already went to this slot and memory id. Repeated sends,
// or two keys that share the id and the actions, therefore cost one upload.
void KeyboardDeviceWriter::SendMacro(uint16_t keyIndex, int memId, const MacroActions& actions) {
  const std::pair<int, int> place{slot_, memId};
  if (const auto sent = sentMacros_.find(place); sent != sentMacros_.end() && sent->second == actions) return;
  const uint32_t refusedBefore = Refused();
  DeviceRequestBlock& b = link_.KeyboardBlock();
  b.opcode = kOpMacro;
  // Set back explicitly because the block is shared and a scroll key sent just before leaves 1
  // here.
  b.scrollKey = 0;
  b.subCommand = static_cast<uint8_t>(memId & 0xFF);
  b.keyIndex = keyIndex;
  b.macro = actions;
  const int result = link_.DeviceWrite(DeviceKind::Keyboard);
  if (result < 0) {
    // Nothing was sent: the device bytes cannot carry this macro.
    LogWarning("keyboard apply: macro " + std::to_string(memId) + " of key " + std::to_string(keyIndex) +
               " cannot be uploaded");
    NoteMacroNotSent(memId);
  }
  if (result < 0 || Refused() != refusedBefore) {
    // After a failure the device's memory for this id is uncertain, so the entry is dropped and
    // the next attempt uploads again.
    sentMacros_.erase(place);
  } else {
    sentMacros_.insert_or_assign(place, actions);
  }
}

void KeyboardDeviceWriter::NoteMacroNotTaken(const std::string& grpGuid, const std::string& macGuid) {
  auto& notTaken = report_.macrosNotTaken;
  const std::pair<std::string, std::string> macro{grpGuid, macGuid};
  // One macro may sit on several keys and each key may be sent several times, so it is listed
  // once.
  if (std::find(notTaken.begin(), notTaken.end(), macro) == notTaken.end()) notTaken.push_back(macro);
}

void KeyboardDeviceWriter::NoteMacroNotSent(int memId) {
  std::vector<int>& notSent = report_.macrosNotSent;
  if (std::find(notSent.begin(), notSent.end(), memId) == notSent.end()) notSent.push_back(memId);
}

// Sends one key as up to two requests. The refusal count is read before the first and compared
// after the last, so a refused macro upload also makes the key count as not arrived.
bool KeyboardDeviceWriter::SendKey(uint8_t opcode, uint16_t blockKeyIndex, uint32_t scrollKey,
                                   const StagedKey& key) {
  const uint32_t before = Refused();
  DeviceRequestBlock& b = link_.KeyboardBlock();
  b.opcode = opcode;
  b.scrollKey = scrollKey;
  b.keyIndex = blockKeyIndex;
  std::optional<MacroActions> macro;
  // Funcmatch decides both what the key does and whether a macro has to follow it.
  b.keyAction = Funcmatch(key, blockKeyIndex, &macro);
  // The key's action first, then the macro it plays.
  link_.DeviceWrite(DeviceKind::Keyboard);
  if (macro) SendMacro(blockKeyIndex, key.memId, *macro);
  return Refused() == before;
}

bool KeyboardDeviceWriter::SendSettingsItem(SettingsItem item, int slot) {
  // Having nothing to send counts as success, here and in SendSetting, so such a call does not end
  // a run.
  if (slot < 0 || slot >= kUsedSlots) return true;
  if (item != SettingsItem::Stamp && item != SettingsItem::Select && item != SettingsItem::SleepTime) return true;
  DeviceRequestBlock& b = link_.KeyboardBlock();
  const uint32_t before = Refused();
  b.opcode = kOpSettings;
  b.subCommand = static_cast<uint8_t>(item);
  b.slot = static_cast<uint8_t>(slot);
  b.stamps = stamps_;
  // The model keeps minutes and the device takes seconds: 5 is sent as 300.
  b.sleepSeconds = static_cast<uint16_t>(sleepTime_ * 60);
  link_.DeviceWrite(DeviceKind::Keyboard);
  return Refused() == before;
}

bool KeyboardDeviceWriter::SendSetting(ApplySetting setting, int slot) {
  if (slot < 0 || slot >= kUsedSlots) return true;
  const StagedSlot& staged = slots_[static_cast<size_t>(slot)];
  DeviceRequestBlock& b = link_.KeyboardBlock();
  const uint32_t before = Refused();
  switch (setting) {
    case ApplySetting::Power:
      return SendSettingsItem(SettingsItem::SleepTime, slot);
    case ApplySetting::Key:
      return SendKey(kOpKeyAction, static_cast<uint16_t>(keyIndex_), 0,
                     staged.keys[static_cast<size_t>(std::clamp(keyIndex_, 0, kDeviceKeyIndexes - 1))]);
    case ApplySetting::ScrollKey: {
      // Index 1 is the down key; any other remembered index means up.
      const size_t which = keyIndex_ == 1 ? 1 : 0;
      const StagedKey& key = scrollFnLayer_ ? staged.fnScroll[which] : staged.scroll[which];
      // Fn scroll keys use the same two numbers moved up by kScrollFnOffset.
      const uint16_t index = static_cast<uint16_t>(which + (scrollFnLayer_ ? kScrollFnOffset : 0));
      return SendKey(kOpScrollKey, index, 1, key);
    }
    case ApplySetting::Lighting: {
      b.opcode = kOpLighting;
      LightingRequest& l = b.lighting;
      l.mode = staged.lighting.modeCode;
      l.p0 = staged.lighting.speed;
      l.p1 = static_cast<uint8_t>(staged.lighting.direction & 0xFF);
      l.p2 = static_cast<uint8_t>(staged.lighting.brightnessValue & 0xFF);
      l.p3 = staged.lighting.colourMask;
      // The mask comes from the last staged snapshot and is shared by the slots, unlike the rest
      // of the lighting.
      l.modeMask = modeMask_;
      l.colors = staged.lighting.colours;
      link_.DeviceWrite(DeviceKind::Keyboard);
      break;
    }
    case ApplySetting::ReportRate:
    case ApplySetting::FireKeys:
    case ApplySetting::DpiTable:
    case ApplySetting::DpiColours:
      return true;  // not the keyboard's: nothing to send
  }
  return Refused() == before;
}

bool KeyboardDeviceWriter::SendSettingRepeated(ApplySetting setting, int slot) {
  return Repeated([&] { return SendSetting(setting, slot); });
}

bool KeyboardDeviceWriter::SendSettingsItemRepeated(SettingsItem item, int slot) {
  return Repeated([&] { return SendSettingsItem(item, slot); });
}

// Uploads the macros of the keys InitApply collected while building its batches, which carry the
// key actions but no macro contents.
void KeyboardDeviceWriter::WriteSlotMacros() {
  const StagedSlot& staged = slots_[static_cast<size_t>(slot_)];
  for (const int k : macroKeys_) {
    const StagedKey& key = staged.keys[static_cast<size_t>(k)];
    std::optional<MacroActions> macro;
    // Called again for the macro it hands out; the action it returns already went out with the
    // batch.
    Funcmatch(key, static_cast<uint16_t>(k), &macro);
    if (!macro) {
      // InitApply counted a step for each macro key, so one whose macro is gone or not taken must
      // advance too, or the progress would never reach its end.
      steps_.Advance();
      continue;
    }
    const uint32_t before = Refused();
    SendMacro(static_cast<uint16_t>(k), key.memId, *macro);
    steps_.Advance();
    // A refused upload ends the run. A macro that could not be sent at all is noted in the report
    // by SendMacro.
    if (Refused() != before) report_.ok = false;
    if (!report_.ok) return;
  }
}

// Writes the slot chosen by the last staging. A keysOnly run leaves out the slot selection, the
// lighting and the sleep time, but includes macros even over the wireless link.
WriterReport KeyboardDeviceWriter::InitApply(bool keysOnly, bool wireless) {
  ClearReport();
  const int s = slot_;
  if (s < 0 || s >= kUsedSlots) return report_;
  const StagedSlot& staged = slots_[static_cast<size_t>(s)];
  LogInfo("keyboard apply: writing slot " + std::to_string(s) + (keysOnly ? " (keys and macros)" : ""));
  const bool macros = keysOnly || !wireless;
  int macroKeys = 0;
  // Counted for batches only: with placed keys alone, SendKey uploads each macro within the key's
  // own step.
  if (macros && !placedKeysOnly_) {
    for (const StagedKey& key : staged.keys) macroKeys += IsMacroCode(key.code) ? 1 : 0;
  }
  // The total has to match the step calls below. A full run with 12 placed entries has 3 + 4 + 12
  // = 19 steps.
  const int keySteps = placedKeysOnly_ ? static_cast<int>(staged.placed.count()) : kDeviceKeyIndexes / kKeysPerBatch;
  // Select, four scroll keys, the keys, a macro per macro key, lighting and sleep time.
  steps_.Begin((keysOnly ? 0 : 3) + 4 + keySteps + macroKeys);
  // Advances also for a failed step. Once the report has turned false it stays so, and the callers
  // return at once.
  const auto step = [this](bool arrived) {
    steps_.Advance();
    if (!arrived) report_.ok = false;
    return report_.ok;
  };

  // Sent first because the key requests below do not set the block's slot field.
  if (!keysOnly && !step(SendSettingsItemRepeated(SettingsItem::Select, s))) return report_;
  // Scroll keys: the Fn layer's first, each up then down.
  for (const bool fn : {true, false}) {
    for (size_t which = 0; which < 2; ++which) {
      const StagedKey& key = fn ? staged.fnScroll[which] : staged.scroll[which];
      const uint16_t index = static_cast<uint16_t>(which + (fn ? kScrollFnOffset : 0));
      if (!step(Repeated([&] { return SendKey(kOpScrollKey, index, 1, key); }))) return report_;
    }
  }

  // The list outlives a run, so keys from an earlier one are removed before new ones are
  // collected.
  macroKeys_.clear();
  if (placedKeysOnly_) {
    // A batch would write the places no key is known for: each placed key goes alone, with
    // the macro it plays.
    for (int k = 0; k < kDeviceKeyIndexes; ++k) {
      if (!staged.placed.test(static_cast<size_t>(k))) continue;
      keyIndex_ = k;
      const StagedKey& key = staged.keys[static_cast<size_t>(k)];
      if (!step(Repeated([&] { return SendKey(kOpKeyAction, static_cast<uint16_t>(k), 0, key); })))
        return report_;
    }
  } else {
    DeviceRequestBlock& b = link_.KeyboardBlock();
    b.opcode = kOpKeyAction;
    b.scrollKey = 0;
    b.keyIndex = 0;
    KeyActionBatch& batch = link_.Batch();
    for (int first = 0; first < kDeviceKeyIndexes; first += kKeysPerBatch) {
      std::array<uint8_t, 32> actions{};
      for (int k = first; k < first + kKeysPerBatch; ++k) {
        const StagedKey& key = staged.keys[static_cast<size_t>(k)];
        // Remembered for WriteSlotMacros, since a batch entry has room for the four action bytes
        // only.
        if (IsMacroCode(key.code)) macroKeys_.push_back(k);
        keyIndex_ = k;
        const KeyAction action = Funcmatch(key, b.keyIndex, nullptr);
        // Each key takes four bytes: in the batch that starts at key 8, key 10 fills bytes 8 to
        // 11.
        std::copy(action.begin(), action.end(), actions.begin() + 4 * (k - first));
      }
      keyIndex_ = first;
      const bool arrived = Repeated([&] {
        // The batch belongs to the link and is filled anew before each pass, so a repeat does not
        // depend on what the previous send left there.
        batch.startIndex = static_cast<uint16_t>(first);
        batch.actions = actions;
        link_.DeviceWrite(DeviceKind::Keyboard, true);
        // The write's own result is not used here; Repeated judges the pass by the refusal count
        // alone.
        return true;
      });
      if (!step(arrived)) return report_;
    }

    // The uploads follow once all batches have arrived, in line with SendKey, which also sends the
    // action before its macro.
    if (macros) WriteSlotMacros();
  }
  if (keysOnly || !report_.ok) return report_;
  if (!step(SendSettingRepeated(ApplySetting::Lighting, s))) return report_;
  // The result needs no test: this is the last step, and a failure is already in the report.
  step(SendSettingsItemRepeated(SettingsItem::SleepTime, s));
  return report_;
}

// Writes to the shared block immediately, without waiting for it to be free, so the caller must be
// the one holding it. The link's result is passed on unchanged.
int KeyboardDeviceWriter::SendResync() {
  link_.KeyboardBlock().opcode = kOpWirelessReset;
  return link_.DeviceWrite(DeviceKind::Keyboard);
}

}  // namespace zorv
