// What a keyboard apply run writes: its requests, what it takes when it starts, the worker's
// decision and writes through the device writer, and what its end shows on the UI thread.
// When a run starts and ends is the shared lifecycle's (ApplyLifecycle).

#include <algorithm>

#include "keyboard/KeyboardController.h"
#include "macro/MacroStore.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"

namespace zorv {

// What a run did (RunOutcome: readDevice on a wired full run), handed to the UI thread at its end.
struct KeyboardController::ApplyOutcome : RunOutcome {
  bool wholeSlot = false;  // the whole slot (or its keys and macros) was written
  bool keysOnly = false;
  std::vector<MacroBindingRemoval> removals;
};

namespace {

// Bit i of a colour mask's highest set bit (low seven bits), or -1 when none is set.
int HighestColour(uint8_t mask) {
  for (int i = 6; i >= 0; --i) {
    if ((mask & (1u << i)) != 0) return i;
  }
  return -1;
}

}  // namespace

int KeyboardController::RepeatCountForRun(const KeyboardApplySnapshot& snapshot) const {
  if (Wireless()) return 1;
  if (currentDeviceSlot_ && currentDeviceSlot_() == 1) return 1;
  return snapshot.writeTimes > 0 ? snapshot.writeTimes : 4;
}

// ---- requests (UI thread)

void KeyboardController::RequestApply(const ApplyRequest& request) {
  if (request.slot && *request.slot >= 0 && *request.slot < kUsedSlots) model_.currentSlot = *request.slot;
  if (!request.Whole()) applySetting_ = request.setting;
  StartApply(request.Whole(), {.slotSwitch = request.run == ApplyRequest::Run::SlotSwitch});
}

void KeyboardController::RequestSleepTime(int minutes, const std::optional<WriteResult>& notStored) {
  model_.sleepTime = minutes;
  if (notStored) apply_.KeepNotSaved(*notStored);
  // One value for every slot: sent with whichever slot the run writes.
  KeepRequest(false, PartialChange{ApplySetting::Power, kDeviceWide, lastEditedKey_, model_.fnLayer != 0,
                                   /*silent=*/true});
}

void KeyboardController::StartApply(bool full, const ApplyFlags& flags) {
  std::optional<PartialChange> change;
  if (!full) change = PartialChange{applySetting_, model_.currentSlot, lastEditedKey_, model_.fnLayer != 0};
  KeepRequest(full, std::move(change), flags);
}

void KeyboardController::DeviceChangedLighting() {
  apply_.DeviceChanged(PartialChange{ApplySetting::Lighting, model_.currentSlot, lastEditedKey_, model_.fnLayer != 0,
                                     /*silent=*/true});
}

void KeyboardController::DeviceSwitchedSlot(int slot) {
  model_.currentSlot = slot;
  apply_.DeviceSwitched(slot);
}

void KeyboardController::SetSlotSwitch() { apply_.AddFlags({.slotSwitch = true}); }

void KeyboardController::SetAdoptDeviceSlot() { apply_.AddFlags({.adoptDeviceSlot = true}); }

void KeyboardController::SetMacrosChanged() { apply_.AddFlags({.macrosChanged = true}); }

void KeyboardController::SetImported() { apply_.AddFlags({.imported = true}); }

void KeyboardController::SetSlotContentReplaced() { apply_.AddFlags({.slotContentReplaced = true}); }

bool KeyboardController::SlotSwitchPending() const { return apply_.PendingFlags().slotSwitch; }

bool KeyboardController::AdoptDeviceSlotPending() const { return apply_.PendingFlags().adoptDeviceSlot; }

int KeyboardController::RunSlot() const { return std::clamp(model_.currentSlot, 0, kUsedSlots - 1); }

std::span<const uint16_t> KeyboardController::ModelStamps() const {
  return std::span<const uint16_t>(model_.configStamps.data(), kUsedSlots);
}

void KeyboardController::RenewModelStamps(const std::vector<RenewedStamp>& stamps) {
  // No keyboard configuration is loaded (nor its folder known): there are no stamps to renew.
  if (!model_.HasKeyMatrix()) return;
  if (!profiles_.StoreStamps(stamps)) {
    LogError("keyboard apply: the stamps could not be written to " + FeatureFile().string());
  }
}

std::function<void()> KeyboardController::PrepareRun(Job taken) {
  ApplyJob job;
  static_cast<Job&>(job) = std::move(taken);
  job.wireless = Wireless();
  job.model = KeyboardApplySnapshot::Of(model_);
  if (!job.model.loaded || writer_ == nullptr) {
    LogWarning("keyboard apply: nothing sent, the keyboard configuration is not loaded");
    ReportRunEnd({.status = ApplyResult::Status::NotLoaded, .full = job.full, .slot = job.slot});
    return {};
  }
  if (!job.full && job.partials.empty()) return {};
  job.repeat = RepeatCountForRun(job.model);
  repeatCount_ = job.repeat;
  return [this, job = std::move(job)] { RunWorker(job); };
}

// ---- the worker thread

void KeyboardController::RunWorker(const ApplyJob& job) {
  RunWorkerBody<ApplyOutcome>(
      job,
      [&](ApplyOutcome& out) {
        if (!job.full) {
          Partial(job, out);
        } else if (job.wireless) {
          WirelessFull(job, out, job.forceWrite);
        } else {
          WiredFull(job, out, job.forceWrite);
        }
      },
      [&](ApplyOutcome& out) { RenewStamps(job, out); }, [this](const ApplyOutcome& out) { FinishApply(out); });
}

void KeyboardController::WiredFull(const ApplyJob& job, ApplyOutcome& out, bool forceWrite) {
  DeviceRequestBlock& block = link_->KeyboardBlock();
  block.opcode = kOpSettings;
  block.subCommand = static_cast<uint8_t>(SettingsItem::Select);
  block.ClearKeepingCommand();
  const bool slotRead = link_->DeviceRead(DeviceKind::Keyboard) == 1;
  const uint8_t deviceSlot = block.slot;  // 0 when the read failed: the block was cleared
  int slot = job.slot;
  if (job.flags.adoptDeviceSlot) {
    const int adopted = deviceSlot < kUsedSlots ? deviceSlot : 0;
    if (adopted != slot) {
      // The worker decides the slot; the page only shows it.
      slot = adopted;
      out.slot = slot;
      Post([this, slot] { AdoptSlot(slot); });
    }
  }
  bool stampsRead = false;
  if (slotRead) {
    block.opcode = kOpSettings;
    block.subCommand = static_cast<uint8_t>(SettingsItem::Stamp);
    stampsRead = link_->DeviceRead(DeviceKind::Keyboard) == 1;
  }
  out.readDevice = true;
  out.deviceStamps = block.stamps;  // 0 when the reads failed
  out.deviceSlot = slotRead ? deviceSlot : -1;

  const bool upToDate =
      slotRead && stampsRead &&
      block.stamps[static_cast<size_t>(slot)] == job.model.stamps[static_cast<size_t>(slot)];
  const bool onSlot = slotRead && deviceSlot == slot;
  const ApplyFlags& f = job.flags;
  const bool forced = forceWrite || f.macrosChanged || f.imported || f.slotContentReplaced;
  if (!upToDate || forced) {
    writer_->StageAllSlots(job.model, slot, false, nullptr);
    // Keys and macros alone only when the device holds the slot otherwise.
    const bool keysOnly =
        f.macrosChanged && upToDate && onSlot && !f.imported && !f.slotContentReplaced && !forceWrite;
    const WriterReport report = writer_->InitApply(keysOnly, false);
    out.wrote = true;
    out.wholeSlot = true;
    out.keysOnly = keysOnly;
    out.arrived = report.ok;
    if (!keysOnly) out.deviceSlot = report.ok ? slot : -1;
    return;
  }
  // The device holds the slot. It is switched to it when the page switched slots, or when it
  // is on another one (it came back switched elsewhere, or took a profile key by itself just
  // before a run selected the slot the page showed then).
  if (f.slotSwitch || !onSlot) {
    if (writer_->SendSettingsItemRepeated(SettingsItem::Select, slot)) {
      out.deviceSlot = slot;
    } else {
      out.arrived = false;
    }
  }
  if (f.slotSwitch || f.adoptDeviceSlot) {
    writer_->StageAllSlots(job.model, slot, false, nullptr);
    ReadLightingBack(job, slot);
  }
}

void KeyboardController::ReadLightingBack(const ApplyJob& job, int slot) {
  DeviceRequestBlock& block = link_->KeyboardBlock();
  block.opcode = kOpLighting;
  block.which = 1;
  if (link_->DeviceRead(DeviceKind::Keyboard) != 1) return;  // the page keeps its lighting
  const uint8_t deviceMode = block.lighting.mode;
  const auto found = std::find_if(job.model.ledMap.begin(), job.model.ledMap.end(),
                                  [&](const auto& entry) { return entry.second == deviceMode; });
  // A mode the page does not know leaves the page's lighting as it is.
  if (found == job.model.ledMap.end()) return;
  const int mode = found->first;
  const uint8_t mask = block.lighting.p3;
  Post([this, slot, mode, mask] { TakeLightingReadBack(slot, mode, mask); });
}

void KeyboardController::WirelessFull(const ApplyJob& job, ApplyOutcome& out, bool forceWrite) {
  // Reads only send their requests; the replies arrive later as wireless events and the
  // comparison uses the stamps received before.
  DeviceRequestBlock& block = link_->KeyboardBlock();
  const int slot = job.slot;
  const ApplyFlags& f = job.flags;
  out.wrote = true;  // a wireless run always renews the stamp
  if (!f.slotSwitch) {
    for (const SettingsItem item : {SettingsItem::Select, SettingsItem::Stamp}) {
      block.opcode = kOpSettings;
      block.subCommand = static_cast<uint8_t>(item);
      link_->DeviceRead(DeviceKind::Keyboard);
    }
  }
  const bool upToDate =
      job.deviceStamps[static_cast<size_t>(slot)] == job.model.stamps[static_cast<size_t>(slot)];
  const bool forced = forceWrite || f.macrosChanged || f.imported || f.slotContentReplaced;
  if (upToDate && !forced) {
    if (f.slotSwitch) {
      if (writer_->SendSettingsItemRepeated(SettingsItem::Select, slot)) {
        out.deviceSlot = slot;
      } else {
        out.arrived = false;
      }
    }
    block.which = 1;
    block.opcode = kOpLighting;
    link_->DeviceRead(DeviceKind::Keyboard);  // the lighting header's request
    if (f.slotSwitch) {
      const uint8_t mask = block.lighting.p3;
      Post([this, slot, mask] {
        TakeLightingReadBack(slot, currentLedMode_, mask);
        Page().RefreshLedPage();
      });
    } else {
      writer_->StageAllSlotKeys(job.model);
    }
    Post([this, slot] { Page().SelectSlotUi(slot); });
    return;
  }
  out.removals = writer_->StageAllSlots(job.model, slot, true, &keyNames_);
  const bool keysOnly = f.macrosChanged && upToDate && job.deviceSlot == slot && !f.imported &&
                        !f.slotContentReplaced && !forceWrite;
  const WriterReport report = writer_->InitApply(keysOnly, true);
  out.wholeSlot = true;
  out.keysOnly = keysOnly;
  out.arrived = report.ok;
  if (!keysOnly) out.deviceSlot = report.ok ? slot : -1;
  Post([this, slot] { Page().SelectSlotUi(slot); });
}

void KeyboardController::Partial(const ApplyJob& job, ApplyOutcome& out) {
  const int slot = job.slot;
  // The one setting is enough only when the device holds the slot otherwise: on that slot,
  // with the model's stamp. Else the slot is written whole.
  const bool holds = job.deviceSlot == slot && job.deviceStamps[static_cast<size_t>(slot)] ==
                                                   job.model.stamps[static_cast<size_t>(slot)];
  if (!holds) {
    LogInfo("keyboard apply: the device does not hold slot " + std::to_string(slot) + "; writing it whole");
    if (job.wireless) {
      WirelessFull(job, out, true);
    } else {
      WiredFull(job, out, true);
    }
    return;
  }
  out.wrote = true;
  for (const PartialChange& change : job.partials) {
    const StagedKeyKind staged = writer_->StageKey(job.model, slot, change.key, change.fnLayer);
    bool arrived = true;
    if ((change.setting == ApplySetting::Key && staged != StagedKeyKind::Matrix) ||
               (change.setting == ApplySetting::ScrollKey && staged != StagedKeyKind::Scroll)) {
      // Nothing of that kind was staged for the key: sending would repeat another key.
      LogWarning("keyboard apply: \"" + change.key + "\" is no " + std::string(ApplySettingName(change.setting)));
    } else {
      arrived = writer_->SendSettingRepeated(change.setting, slot);
    }
    if (!arrived) {
      out.arrived = false;
      return;
    }
  }
}

void KeyboardController::RenewStamps(const ApplyJob& job, ApplyOutcome& out) {
  // After a macro edit the macros of slots 0 to 2 may differ from what the device holds.
  std::vector<int> slots = {out.slot};
  if (job.flags.macrosChanged) slots = {0, 1, 2};
  uint16_t slotStamp = 0;
  for (const int s : slots) {
    const auto i = static_cast<size_t>(s);
    uint16_t stamp = KeyboardProfiles::NewConfigStamp();
    // Never the old value: a device that misses the new stamp must not match by chance.
    while (stamp == job.model.stamps[i] || stamp == out.deviceStamps[i]) {
      stamp = KeyboardProfiles::NewConfigStamp();
    }
    out.newStamps.push_back({s, stamp});
    if (s == out.slot) slotStamp = stamp;
  }
  // The device is stamped only when everything before reached it.
  if (!out.arrived) {
    LogWarning("keyboard apply: slot " + std::to_string(out.slot) +
               " did not reach the device whole; it is not stamped and will be written again");
    return;
  }
  writer_->SetStagedStamp(out.slot, slotStamp);
  if (writer_->SendSettingsItemRepeated(SettingsItem::Stamp, out.slot)) {
    out.stamped = true;
    out.deviceStamps[static_cast<size_t>(out.slot)] = slotStamp;
  } else {
    out.arrived = false;
  }
}

// ---- the end of a run (UI thread)

void KeyboardController::AdoptSlot(int slot) {
  // A slot the user chose meanwhile stands; the run kept for it selects it on the device.
  if (SlotSwitchPending()) return;
  model_.currentSlot = slot;
  currentLedMode_ = model_.slotLedSets[static_cast<size_t>(slot)][0].curselmode;
  Page().SelectSlotUi(slot);
}

void KeyboardController::TakeLightingReadBack(int slot, int mode, uint8_t colourMask) {
  if (mode < 0 || mode >= kLedModes) return;
  LedSet& set = model_.slotLedSets[static_cast<size_t>(slot)];
  currentLedMode_ = mode;
  set[0].curselmode = mode;
  if (mode == model_.singleColourModeA || mode == model_.singleColourModeB) {
    const int lit = HighestColour(static_cast<uint8_t>(colourMask & 0x7F));
    std::vector<LedColour>& colours = set[static_cast<size_t>(mode)].colours;
    colours.resize(kLedColours);
    for (int i = 0; i < kLedColours; ++i) colours[static_cast<size_t>(i)].enabled = i == lit ? 1 : 0;
  }
  Page().SelectLedModeUi(mode);
}

void KeyboardController::FinishApply(const ApplyOutcome& out) {
  ApplyResult result;
  result.full = out.full;
  result.slot = out.slot;
  result.wholeSlot = out.wholeSlot;
  result.keysOnly = out.keysOnly;
  result.deviceStamped = out.stamped;
  result.macrosNotSent = out.macrosNotSent;

  SaveRunEnd(
      out.newStamps, out.stamped ? out.slot : -1,
      [&] {
        const ProfileOpResult saved = profiles_.SaveCurrentProfile();
        if (saved.status != ProfileOpStatus::WriteFailed) return true;
        result.problems.push_back(saved.error);
        return false;
      },
      [&](const std::vector<RenewedStamp>& stamps) {
        if (!profiles_.StoreStamps(stamps)) {
          result.problems.push_back("the new configuration stamps could not be written to " +
                                    FeatureFile().string());
        }
      });
  apply_.TakeDeviceState(out.readDevice || out.stamped, out.deviceStamps, out.readDevice || out.deviceSlot >= 0,
                         out.deviceSlot);
  // The wireless link carried the macro keys with their factory functions; the model and the
  // profile keep the user's bindings.
  for (const MacroBindingRemoval& r : out.removals) {
    LogInfo("keyboard apply: " + r.keyName + " of slot " + std::to_string(r.slot) +
            " was sent without its macro over the wireless link");
  }
  // The device has what the files could not keep: the page says so, never "saved".
  apply_.AddNotSaved(result);

  {
    const RefreshMute::Hold muted = refreshing_.Mute();
    Page().SelectLedModeListItem(model_.slotLedSets[static_cast<size_t>(CurrentSlot())][0].curselmode);
  }
  if (!out.silent) Page().ShowApplyProgress(false, false);
  FinishRun(result, out,
            [&] { return macroStore_ != nullptr ? macroStore_->MacroNamesText(out.macrosNotTaken) : std::string(); },
            [this](const ApplyResult& told) { ReportRunEnd(told); });
}

void KeyboardController::ReportRunEnd(const ApplyResult& result) {
  if (result.full) macroEditApply_ = false;
  TellRunEnd(result);
}

}  // namespace zorv
