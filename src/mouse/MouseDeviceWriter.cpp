/*
 * Turns a mouse configuration into device requests and sends them. A snapshot copies the page
 * model, FillMouseDeviceModel converts the copy into model_, and the send methods work from model_
 * while filling a single request block that they all share. Key writes also depend on the edited
 * device key, so SetEditedPageKey has to come before them and after the fill. A send counts as
 * arrived when the refused-send count stands still across it, and InitMouseApply chains the
 * repeated sends into a whole profile write that ends early on a failure.
 */
#include "mouse/MouseDeviceWriter.h"

#include <algorithm>

#include "macro/MacroRecords.h"
#include "macro/MacroStore.h"
#include "platform/Log.h"

namespace zorv {

MouseApplySnapshot MouseApplySnapshot::Of(const MouseConfigModel& model) {
  MouseApplySnapshot s;
  s.loaded = true;
  for (size_t p = 0; p < kMouseProfiles; ++p) {
    s.keyMaps[p] = model.keyMaps[p];
    // One empty key map is enough to clear the flag for the whole snapshot; the copy is still
    // completed.
    s.loaded = s.loaded && !model.keyMaps[p].empty();
  }
  s.adv = model.adv;
  s.lighting = model.lighting;
  s.gears = model.gears;
  s.ledModeMap = model.ledModeMap;
  s.deviceModeMask = model.deviceModeMask;
  s.keyCount = model.keyCount;
  s.keyMap = model.keyMap;
  s.stamps = model.stamps;
  // Clamped because the value later indexes the per-profile arrays: with three profiles a stored 7
  // becomes 2.
  s.currentProfile = std::clamp(model.currentProfile, 0, kMouseProfiles - 1);
  s.chipId = model.chipId;
  s.writeTimes = model.writeTimes;
  s.sleepTime = model.sleepTime;
  s.powerDownTime = model.powerDownTime;
  s.straightLine = model.straightLine;
  s.ripple = model.ripple;
  s.liftOffIndex = model.liftOffIndex;
  s.powerSave = model.powerSave;
  return s;
}

uint8_t ReportRateCode(int rateIndex) {
  switch (rateIndex) {
    case 3:
      return 1;
    case 2:
      return 2;
    case 1:
      return 4;
    // Index 0 and anything out of range share code 8, which ReportRateIndex leads back to 0.
    // Indexes 0..3 therefore survive a round trip, while an index such as 9 comes back as 0.
    default:
      return 8;
  }
}

int ReportRateIndex(int code) {
  switch (code) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 4:
      return 1;
    default:
      return 0;
  }
}

uint8_t LiftOffCode(int chipId, int index) {
  if (chipId == 6) return static_cast<uint8_t>(index == 0 ? 0 : index == 1 ? 2 : index);
  if (chipId == 7) return static_cast<uint8_t>(index == 0 ? 2 : index == 1 ? 3 : index);
  return 0;
}

// Single codes are matched first, then the profile, media and preset ranges. A code that fits none
// of them gives four zero bytes, the same action EncodeMouseKeyAction uses for a key without a
// function.
KeyAction MouseKeyAction(int code, uint8_t deviceKey) {
  switch (code) {
    case mouse_fn::kLeftButton:
      return {0x01, 0x01, 0, 0};
    case mouse_fn::kMiddleButton:
      return {0x01, 0x04, 0, 0};
    case mouse_fn::kRightButton:
      return {0x01, 0x02, 0, 0};
    case mouse_fn::kBackButton:
      return {0x01, 0x08, 0, 0};
    case mouse_fn::kForwardButton:
      return {0x01, 0x10, 0, 0};
    case mouse_fn::kDpiCycle:
      return {0x08, 0x03, 0, 0};
    case mouse_fn::kDpiUp:
      return {0x08, 0x01, 0, 0};
    case mouse_fn::kDpiDown:
      return {0x08, 0x02, 0, 0};
    case mouse_fn::kReportRateCycle:
      return {0x06, 0x03, 0, 0};
    case mouse_fn::kLighting1:
    case mouse_fn::kLighting1Key:
      return {0x07, 0x01, 0, 0};
    case mouse_fn::kLighting2:
      return {0x07, 0x02, 0, 0};
    case mouse_fn::kLighting3:
      return {0x07, 0x03, 0, 0};
    case mouse_fn::kLighting4:
      return {0x07, 0x04, 0, 0};
    case mouse_fn::kNextProfile:
      return {0x09, 0x01, 0, 0};
    case mouse_fn::kPreviousProfile:
      return {0x09, 0x02, 0, 0};
    case mouse_fn::kProfileCycle:
      return {0x09, 0x03, 0, 0};
    case mouse_fn::kPower:
      return {0x03, 0x01, 0, 0};
    case mouse_fn::kSleep:
      return {0x03, 0x02, 0, 0};
    case mouse_fn::kWake:
      return {0x03, 0x04, 0, 0};
    default:
      break;
  }
  if (code >= mouse_fn::kProfile1 && code <= mouse_fn::kProfile4) {
    return {0x09, 0x04, static_cast<uint8_t>(code - mouse_fn::kProfile1), 0};
  }
  if (code >= mouse_fn::kFirstMedia && code <= mouse_fn::kLastMedia) {
    // Consumer usages: home, media player, mail, volume up and down, previous and next
    // track, mute, play/pause, calculator, stop.
    static constexpr uint16_t kUsages[] = {0x223, 0x183, 0x18A, 0xE9,  0xEA, 0xB6,
                                           0xB5,  0xE2,  0xCD,  0x192, 0xB7};
    // The table is indexed by the distance from kFirstMedia, so its order has to follow the media
    // codes. The usage goes out low byte first: 0x183 becomes 0x83, 0x01.
    const uint16_t usage = kUsages[code - mouse_fn::kFirstMedia];
    return {0x04, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8), 0};
  }
  if (code >= mouse_fn::kFirstPreset && code <= mouse_fn::kLastPreset) {
    return {0x0A, static_cast<uint8_t>(code == mouse_fn::kFireKey ? 1 : 0), deviceKey, 0};
  }
  return {0, 0, 0, 0};
}

MouseDeviceWriter::MouseDeviceWriter(DeviceLink& link) : link_(link) {}

void MouseDeviceWriter::SetPresetMacros(std::vector<MacroEntry> a, std::vector<MacroEntry> b) {
  presetsA_ = std::move(a);
  presetsB_ = std::move(b);
}

// The first three preset codes index presetsB_ and the rest index presetsA_ from zero, so
// kFirstPreset + 4 asks for presetsA_[1]. The sizes are checked because either list may hold fewer
// macros than its code range.
bool MouseDeviceWriter::HasPreset(int code) const {
  if (code >= mouse_fn::kFirstPreset && code < mouse_fn::kFirstPreset + 3)
    return static_cast<size_t>(code - mouse_fn::kFirstPreset) < presetsB_.size();
  if (code >= mouse_fn::kFirstPreset + 3 && code <= mouse_fn::kLastPreset)
    return static_cast<size_t>(code - mouse_fn::kFirstPreset - 3) < presetsA_.size();
  return false;
}

uint32_t MouseDeviceWriter::Refused() const { return link_.transport().RefusedSends(DeviceKind::Mouse); }

// Sends every copy even after one has arrived, and reports success if at least one did.
// SetRepeatCount keeps repeat_ at 1 or more; with no pass at all the result would read as a failed
// write.
template <class Send>
bool MouseDeviceWriter::Repeated(Send send) {
  bool arrived = false;
  for (int i = 0; i < repeat_; ++i) {
    if (send()) arrived = true;
  }
  return arrived;
}

// Refills model_ in place instead of starting from an empty one, so whatever a branch skips keeps
// the value of the previous fill. The page key to device key table has to be built before the key
// maps are walked, because that loop looks up its target there.
void MouseDeviceWriter::FillMouseDeviceModel(const MouseApplySnapshot& s) {
  MouseDeviceModel& m = model_;
  m.sleepTime = s.sleepTime;
  m.powerDownTime = s.powerDownTime;
  m.straightLine = s.straightLine;
  m.ripple = s.ripple;
  // Bit 0 is the straight line and bit 1 the ripple: both on gives 3, ripple alone gives 2.
  m.lineByte = static_cast<uint8_t>((s.straightLine != 0 ? 1 : 0) + 2 * (s.ripple != 0 ? 1 : 0));
  m.liftOffCode = LiftOffCode(s.chipId, s.liftOffIndex);
  m.powerSave = s.powerSave;
  m.currentProfile = static_cast<uint8_t>(s.currentProfile);

  // Keys: from page keys to the device keys [KEYMAP] names; page keys from 12 on, beyond
  // the key count, or without a device key 1..16 are not sent.
  m.keyCount = s.keyCount;
  // Cleared first so that a smaller key count than last time leaves no old assignments behind.
  m.deviceKeyOfPageKey.fill(-1);
  const int sent = std::clamp(s.keyCount, 0, kMouseMappedKeys);
  for (int n = 0; n < sent; ++n) {
    // The key map counts device keys from 1: 5 becomes index 4, and 0 becomes -1, which leaves the
    // page key unsent.
    const int d = s.keyMap[static_cast<size_t>(n)] - 1;
    if (d >= 0 && d < kMouseDeviceKeys) m.deviceKeyOfPageKey[static_cast<size_t>(n)] = d;
  }
  for (size_t p = 0; p < kMouseProfiles; ++p) {
    // Emptied before the walk, so a device key that no page key reaches carries code 0 and no
    // macro ids from the previous configuration. If two page keys name the same device key, the
    // one visited last wins.
    m.codeByDeviceKey[p].fill(0);
    m.grpGuidByDeviceKey[p].fill({});
    m.macGuidByDeviceKey[p].fill({});
    for (const auto& [name, entry] : s.keyMaps[p]) {
      const int n = MouseKeyNumber(name);
      if (n < 0 || n >= kMouseDeviceKeys) continue;
      const int d = m.deviceKeyOfPageKey[static_cast<size_t>(n)];
      if (d < 0) continue;
      m.codeByDeviceKey[p][static_cast<size_t>(d)] = entry.code;
      m.grpGuidByDeviceKey[p][static_cast<size_t>(d)] = entry.grpGuid;
      m.macGuidByDeviceKey[p][static_cast<size_t>(d)] = entry.macGuid;
    }
  }

  m.ledModeMap = s.ledModeMap;
  m.deviceModeMask = s.deviceModeMask;
  const int gearCount = static_cast<int>(s.gears.size());
  m.noGearList = gearCount == 0;
  for (size_t p = 0; p < kMouseProfiles; ++p) {
    const MouseAdvProfile& profile = s.adv[p];
    m.currentStage[p] = static_cast<uint8_t>(std::clamp(profile.currentStage, 0, kDpiStages - 1));
    m.reportRateCode[p] = ReportRateCode(profile.rateIndex);
    m.fireValue[p] = profile.fireValue;
    for (size_t k = 0; k < kDpiStages; ++k) {
      const DpiStage& stage = profile.stages[k];
      // The first gear not below the stage's gear; none above the last.
      const int gear = std::max(stage.gear, 1);
      // With 10 gears, a stage gear of 0 is raised to 1 and reads gears[0], while gear 11 gets a
      // default DpiGear.
      const DpiGear value = gear <= gearCount ? s.gears[static_cast<size_t>(gear - 1)] : DpiGear{};
      m.dpiValue[k][p] = value.dpi & 0xFFFF;
      m.dpiCode[k][p] = value.code & 0x3;
      m.stageEnabled[k][p] = stage.enabled != 0 ? 1 : 0;
      m.stageColour[k][p] = ColourRef(stage.colour);
    }

    // Record 0 of the set carries the selected mode, while speed, colours and the rest come from
    // that mode's own record. A selection out of range skips the remainder, so the profile's
    // lighting values stay as the last fill left them.
    const int mode = s.lighting[p][0].curselmode;
    if (mode < 0 || mode >= kLedModes) continue;
    if (const auto device = s.ledModeMap.find(mode); device != s.ledModeMap.end()) {
      // Power save travels as bit 0x40 beside the device mode: device mode 5 goes out as 0x45 with
      // power save on. ReadBackMouseState strips the bit again.
      m.modeByte[p] = static_cast<uint8_t>((device->second & 0xFF) | (s.powerSave != 0 ? 0x40 : 0));
    }
    const LedMode& record = s.lighting[p][static_cast<size_t>(mode)];
    // The scale is reversed for the device: page value 2 becomes 4, and 6 becomes 0.
    m.brightnessValue[p] = 6 - record.brightnessvalue;
    m.speed[p] = static_cast<uint8_t>(record.frequencyvalue & 0xFF);
    m.direction[p] = record.directionsel;
    m.colourMask[p] = 0;
    for (size_t i = 0; i < kLedColours; ++i) {
      const LedColour colour = i < record.colours.size() ? record.colours[i] : LedColour{};
      m.lightingColours[i][p] = ColourRef(colour.colour);
      // Bit i stands for colour i, so colours 0 and 2 enabled give 5. A record with fewer colours
      // than kLedColours is filled up with default ones.
      if (colour.enabled != 0) m.colourMask[p] = static_cast<uint8_t>(m.colourMask[p] | (1u << i));
    }
  }
  m.stamps = s.stamps;
}

// Changes only the staged image; the value goes out when SendSettingsItem copies the stamps into
// the block. Call it after FillMouseDeviceModel, which replaces all stamps with those of the
// snapshot. A p out of range is ignored.
void MouseDeviceWriter::SetStagedStamp(int p, uint16_t stamp) {
  if (p >= 0 && p < kMouseKeyMaps) model_.stamps[static_cast<size_t>(p)] = stamp;
}

// The choice stays in force until the next call. After a false result SendKey sends nothing and
// still reports success, so a caller that needs to know must look at the return value.
bool MouseDeviceWriter::SetEditedPageKey(int n) {
  editedPageKey_ = n;
  editedDeviceKey_ = n >= 0 && n < kMouseDeviceKeys ? model_.deviceKeyOfPageKey[static_cast<size_t>(n)] : -1;
  return editedDeviceKey_ >= 0;
}

// Handles user macros, presets and plain functions in that order. A user macro that cannot be used
// zeroes the action, but a preset without actions returns 0 with its action already set. SendKey
// ignores the return value and goes by action and upload alone.
int MouseDeviceWriter::EncodeMouseKeyAction(int code, int p, KeyAction& action,
                                            std::optional<MacroActions>& upload) {
  upload.reset();
  const size_t d = static_cast<size_t>(std::clamp(editedDeviceKey_, 0, kMouseDeviceKeys - 1));
  const auto key = static_cast<uint8_t>(d);
  if (code >= mouse_fn::kUserMacro) {
    action = {0, 0, 0, 0};
    std::optional<MacroActions> macro;
    if (macroStore_ != nullptr) {
      const size_t profile = static_cast<size_t>(p);
      macro = macroStore_->FindMacroActions(model_.grpGuidByDeviceKey[profile][d],
                                            model_.macGuidByDeviceKey[profile][d]);
    }
    // A macro that is gone, or has no actions, leaves the key without a function.
    if (!macro || macro->num == 0) return 0;
    // One the device does not take is not uploaded: the key goes without a function rather
    // than play what its memory held before, and the run's report names the key.
    if (!DeviceTakesMacro(*macro)) {
      NoteMacroNotSent(static_cast<int>(d));
      const size_t profile = static_cast<size_t>(p);
      auto& notTaken = report_.macrosNotTaken;
      const std::pair<std::string, std::string> ref{model_.grpGuidByDeviceKey[profile][d],
                                                    model_.macGuidByDeviceKey[profile][d]};
      // The pair is looked up first because repeated sends, or several keys with the same macro,
      // come through here again; each macro is listed once.
      if (std::find(notTaken.begin(), notTaken.end(), ref) == notTaken.end()) notTaken.push_back(ref);
      return 0;
    }
    action = MacroKeyAction(macro->rptType, key);
    upload = RemapMacroCodes(*macro);
    return 1;
  }
  action = MouseKeyAction(code, key);
  if (code < mouse_fn::kFirstPreset || code > mouse_fn::kLastPreset) return 1;
  const bool listB = code <= mouse_fn::kFireKey;
  const std::vector<MacroEntry>& list = listB ? presetsB_ : presetsA_;
  // Each list is indexed from its own first code: 101 reads presetsB_[1] and 104 reads
  // presetsA_[1].
  const size_t index = static_cast<size_t>(code - (listB ? mouse_fn::kFirstPreset : mouse_fn::kFireKey + 1));
  if (index >= list.size()) return 1;  // no preset: the action alone
  // A copy, because the fire interval is added to the delays in place. Changing the stored preset
  // would add fireValue again with each repeated send.
  MacroActions preset = list[index].macData;
  if (code == mouse_fn::kFireKey) {
    const int fire = model_.fireValue[static_cast<size_t>(std::clamp(p, 0, kMouseProfiles - 1))];
    for (size_t i = 0; i < preset.num && i < preset.macDly.size(); ++i) {
      // Added in 64 bits so that a negative fireValue can shorten a delay: 50 with -20 gives 30.
      preset.macDly[i] = static_cast<uint32_t>(static_cast<int64_t>(preset.macDly[i]) + fire);
    }
    fireKeys_ = false;
  }
  if (preset.num == 0) return 0;
  upload = RemapMacroCodes(preset);
  return 1;
}

bool MouseDeviceWriter::SendKey(int p) {
  // A key without a device key counts as written, since there is nothing that could fail to
  // arrive. The profile is not checked here; SendSetting has done that.
  if (editedDeviceKey_ < 0 || editedDeviceKey_ >= kMouseDeviceKeys) return true;
  const uint32_t before = Refused();
  const auto d = static_cast<uint16_t>(editedDeviceKey_);
  DeviceRequestBlock& b = link_.MouseBlock();
  b.opcode = kOpKeyAction;
  b.keyIndex = d;
  b.keyAction = {0, 0, 0, 0};
  b.scrollKey = 0;
  std::optional<MacroActions> upload;
  EncodeMouseKeyAction(model_.codeByDeviceKey[static_cast<size_t>(p)][d], p, b.keyAction, upload);
  link_.DeviceWrite(DeviceKind::Mouse);  // the key's action first, then the macro it plays
  // The same block is refilled for the macro, so the action must already have been handed over by
  // now. The device key serves as both sub-command and key index, matching the memory the action
  // names.
  if (upload) {
    b.opcode = kOpMacro;
    b.subCommand = static_cast<uint8_t>(d);
    b.keyIndex = d;
    b.scrollKey = 0;
    b.macro = *upload;
    if (link_.DeviceWrite(DeviceKind::Mouse) < 0) {
      // Nothing was sent: the device bytes cannot carry this macro.
      LogWarning("mouse apply: the macro of device key " + std::to_string(d) + " cannot be uploaded");
      NoteMacroNotSent(d);
    }
  }
  // The count was taken before the first frame, so a refusal of either the action or the macro
  // makes this copy of the key count as not arrived.
  return Refused() == before;
}

void MouseDeviceWriter::NoteMacroNotSent(int deviceKey) {
  std::vector<int>& notSent = report_.macrosNotSent;
  // A key comes through here once per repeat, so it is added only if it is not listed yet.
  if (std::find(notSent.begin(), notSent.end(), deviceKey) == notSent.end()) notSent.push_back(deviceKey);
}

bool MouseDeviceWriter::SendSettingsItem(SettingsItem item, int p) {
  if (p < 0 || p >= kMouseProfiles) return true;
  // The enum value itself becomes the sub-command, so this test relies on Stamp being the lowest
  // and LiftOff the highest item. An item outside the range sends nothing and counts as written.
  if (static_cast<int>(item) < static_cast<int>(SettingsItem::Stamp) ||
      static_cast<int>(item) > static_cast<int>(SettingsItem::LiftOff))
    return true;
  const MouseDeviceModel& m = model_;
  DeviceRequestBlock& b = link_.MouseBlock();
  const uint32_t before = Refused();
  b.opcode = kOpSettings;
  b.subCommand = static_cast<uint8_t>(item);
  b.slot = static_cast<uint8_t>(p);
  // The block gets the values of all items whichever one is sent; the sub-command says which is
  // meant.
  b.stamps = m.stamps;
  // Minutes become seconds: 10 gives 600. The 16-bit field holds up to 1092 minutes.
  b.sleepSeconds = static_cast<uint16_t>(m.sleepTime * 60);
  b.powerDownSeconds = static_cast<uint16_t>(m.powerDownTime * 60);
  b.lineFlags = m.lineByte;
  b.liftOffCode = m.liftOffCode;
  link_.DeviceWrite(DeviceKind::Mouse);
  return Refused() == before;
}

// Cases that break fill the block and share the one DeviceWrite at the end; the others return by
// themselves. A new setting that breaks must set its own opcode, or the block goes out with the
// one left from the previous request.
bool MouseDeviceWriter::SendSetting(ApplySetting setting, int p) {
  if (p < 0 || p >= kMouseProfiles) return true;
  const auto profile = static_cast<size_t>(p);
  const MouseDeviceModel& m = model_;
  DeviceRequestBlock& b = link_.MouseBlock();
  const uint32_t before = Refused();
  switch (setting) {
    case ApplySetting::ReportRate:
      b.opcode = kOpPollingRate;
      b.pollingRate = m.reportRateCode[profile];
      break;
    case ApplySetting::Key:
    case ApplySetting::FireKeys:
      return SendKey(p);
    case ApplySetting::DpiTable: {
      // Without the chip's gear list the stage values are not known: nothing is sent.
      if (m.noGearList) return true;
      b.opcode = kOpDpiTable;
      uint32_t mask = 0;
      uint32_t bits = 0;
      for (size_t k = 0; k < kDpiStages; ++k) {
        mask |= static_cast<uint32_t>(m.stageEnabled[k][profile] != 0 ? 1 : 0) << k;
        // Each stage takes one bit in the mask and two in the code bits: stage 3 with code 2 adds
        // 2 << 6, or 128. Eight stages fill exactly 16 bits.
        bits |= static_cast<uint32_t>(m.dpiCode[k][profile] & 0x3) << (2 * k);
        b.stageValues[k] = static_cast<uint32_t>(m.dpiValue[k][profile]);
      }
      b.stageMask = static_cast<uint8_t>(mask);
      // Carries the current stage counted from 1, not the number of enabled stages: stage 2 goes
      // out as 3.
      b.stageCount = static_cast<uint8_t>(m.currentStage[profile] + 1);
      b.stageBits = bits & 0xFFFF;
      break;
    }
    case ApplySetting::DpiColours:
      b.opcode = kOpDpiColors;
      for (size_t k = 0; k < kDpiStages; ++k) b.stageColors[k] = m.stageColour[k][profile];
      break;
    case ApplySetting::Lighting: {
      b.opcode = kOpLighting;
      LightingRequest& l = b.lighting;
      l.mode = m.modeByte[profile];
      l.p0 = m.speed[profile];
      l.p1 = static_cast<uint8_t>(m.direction[profile] & 0xFF);
      l.p2 = static_cast<uint8_t>(m.brightnessValue[profile] & 0xFF);
      l.p3 = m.colourMask[profile];
      l.modeMask = m.deviceModeMask;
      for (size_t i = 0; i < kLedColours; ++i) l.colors[i] = m.lightingColours[i][profile];
      break;
    }
    case ApplySetting::Power:
    case ApplySetting::ScrollKey:
      return true;  // nothing to send
  }
  link_.DeviceWrite(DeviceKind::Mouse);
  return Refused() == before;
}

bool MouseDeviceWriter::SendSettingRepeated(ApplySetting setting, int p) {
  return Repeated([&] { return SendSetting(setting, p); });
}

bool MouseDeviceWriter::SendSettingsItemRepeated(SettingsItem item, int p) {
  return Repeated([&] { return SendSettingsItem(item, p); });
}

WriterReport MouseDeviceWriter::InitMouseApply() {
  report_ = WriterReport{};
  const int p = model_.currentProfile;
  LogInfo("mouse apply: writing profile " + std::to_string(p));
  // A first pass that only counts the keys to be sent, as the step total is needed before the
  // first write. With 10 mapped keys it is 2 + 10 + 3 + 4 = 19. The total has to match the step
  // calls below, so a setting added there must be added here too.
  int keys = 0;
  for (int n = 0; n < kMouseMappedKeys; ++n) keys += SetEditedPageKey(n) ? 1 : 0;
  // Profile, report rate, the keys, DPI table, stage colours, lighting and four power settings.
  steps_.Begin(2 + keys + 3 + 4);
  // Advances before looking at the result, so the setting that failed is counted as well. Once ok
  // is false the caller returns, and the remaining settings are not sent.
  const auto step = [this](bool arrived) {
    steps_.Advance();
    if (!arrived) report_.ok = false;
    return report_.ok;
  };
  // Goes first because SendSetting puts no profile into the block: the rate, key, DPI and lighting
  // requests rely on the device having been switched already.
  if (!step(SendSettingsItemRepeated(SettingsItem::Select, p))) return report_;
  if (!step(SendSettingRepeated(ApplySetting::ReportRate, p))) return report_;
  for (int n = 0; n < kMouseMappedKeys; ++n) {
    // The counting pass left the last page key selected, so each key is chosen again here right
    // before it is sent.
    if (!SetEditedPageKey(n)) continue;
    if (!step(SendSettingRepeated(ApplySetting::Key, p))) return report_;
  }
  for (const ApplySetting setting : {ApplySetting::DpiTable, ApplySetting::DpiColours, ApplySetting::Lighting}) {
    if (!step(SendSettingRepeated(setting, p))) return report_;
  }
  for (const SettingsItem item :
       {SettingsItem::SleepTime, SettingsItem::PowerDownTime, SettingsItem::Line, SettingsItem::LiftOff}) {
    if (!step(SendSettingsItemRepeated(item, p))) return report_;
  }
  return report_;
}

// The three reads are independent: if one fails, its field stays -1 and the next is still tried.
// The mode lookup needs a filled model, since it searches model_.ledModeMap.
MouseReadBack MouseDeviceWriter::ReadBackMouseState() {
  MouseReadBack out;
  // Over the wireless link a read only sends its request: nothing comes back here.
  if (link_.transport().WirelessMode(DeviceKind::Mouse)) return out;
  DeviceRequestBlock& b = link_.MouseBlock();
  b.opcode = kOpLighting;
  b.which = 1;
  if (link_.DeviceRead(DeviceKind::Mouse) == 1) {
    // Drops the power save bit, so 0x45 is looked up as 5; left in, the mode would match no plain
    // device mode in the map.
    const int mode = b.lighting.mode & ~0x40;
    // A mode the page does not know (device mode 0 included) counts as nothing read.
    for (const auto& [page, device] : model_.ledModeMap) {
      // The map is walked in ascending page mode, so if several page modes share a device mode the
      // lowest is reported.
      if (device != 0 && device == mode) {
        out.mode = page;
        break;
      }
    }
  }
  b.opcode = kOpDpiTable;
  if (link_.DeviceRead(DeviceKind::Mouse) == 1) {
    // Undoes the count from 1 used when writing: 3 gives stage 2, and 0 gives -1, which is
    // rejected.
    const int stage = b.stageCount - 1;
    if (stage >= 0 && stage < kDpiStages) out.stage = stage;
  }
  b.opcode = kOpPollingRate;
  if (link_.DeviceRead(DeviceKind::Mouse) == 1) out.rate = ReportRateIndex(b.pollingRate);
  return out;
}

}  // namespace zorv
