// What a mouse apply run writes: its requests, what it takes when it starts, the worker's
// decision and writes through the device writer, and what its end shows on the UI thread.
// When a run starts and ends is the shared lifecycle's (ApplyLifecycle).

#include <algorithm>

#include "macro/MacroStore.h"
#include "mouse/MouseController.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"
#include "platform/SettingsFile.h"

namespace zorv {

// What a run did (RunOutcome: its slot is the profile), handed to the UI thread at its end.
struct MouseController::ApplyOutcome : RunOutcome {
  bool wholeProfile = false;  // the whole profile was written
  bool switched = false;      // the device was switched to the profile without a write
  std::optional<MouseReadBack> readBack;
};

// ---- requests (UI thread)

void MouseController::RequestApply(const ApplyRequest& request) {
  if (request.slot && *request.slot >= 0 && *request.slot < kMouseProfiles) model_.currentProfile = *request.slot;
  if (request.Whole()) {
    StartMouseApply(true, {.profileSwitch = request.run == ApplyRequest::Run::SlotSwitch});
    return;
  }
  // The apply button sends the last setting again: after the fire keys, the edited key.
  lastSetting_ = request.setting == ApplySetting::FireKeys ? ApplySetting::Key : request.setting;
  PartialChange change{request.setting, model_.currentProfile};
  // The fire keys travel with their request: every fire key, and no edited key.
  if (request.setting == ApplySetting::Key) change.key = editedKey_;
  KeepRequest(false, change);
}

void MouseController::StorePowerSetting(const SettingKey& key, int value) {
  // res/Set.ini holds the power settings the mouse loads: a load that comes before the
  // apply's end keeps the new value. The settings window has mostly written it already.
  SettingsFile settings = SettingsFile::InProgramFolder(programFolder_);
  if (settings.Text(key) == std::to_string(value) || settings.Write(key, value)) {
    storedPower_[std::string(key.key)] = value;
  } else {
    LogError("mouse: " + std::string(key.key) + " could not be written to res/Set.ini");
    apply_.KeepNotSaved(LastFailedWrite());
  }
}

void MouseController::RequestSleepTime(int minutes) {
  model_.sleepTime = minutes;
  StorePowerSetting(setting::kSleepTime, minutes);
  KeepRequest(false, PartialChange{ApplySetting::Power, kDeviceWide, -1, SettingsItem::SleepTime});
}

void MouseController::RequestPowerDownTime(int minutes) {
  model_.powerDownTime = minutes;
  StorePowerSetting(setting::kPDTime, minutes);
  KeepRequest(false, PartialChange{ApplySetting::Power, kDeviceWide, -1, SettingsItem::PowerDownTime});
}

void MouseController::RequestLineRipple(int straightLine, int ripple) {
  model_.straightLine = straightLine;
  model_.ripple = ripple;
  StorePowerSetting(setting::kStraightLineCorrectEn, straightLine);
  StorePowerSetting(setting::kRippleCtrlEn, ripple);
  KeepRequest(false, PartialChange{ApplySetting::Power, kDeviceWide, -1, SettingsItem::Line});
}

void MouseController::RequestLiftOff(int index) {
  model_.liftOffIndex = index;
  StorePowerSetting(setting::kLODHeight, index);
  KeepRequest(false, PartialChange{ApplySetting::Power, kDeviceWide, -1, SettingsItem::LiftOff});
}

void MouseController::RequestPowerSave(int choice) {
  model_.powerSave = choice;
  StorePowerSetting(setting::kSavePowerSelect, choice);
  // Sent in the lighting mode byte of whichever profile the run writes.
  PartialChange change{ApplySetting::Lighting, kDeviceWide};
  change.silent = true;
  KeepRequest(false, change);
}

void MouseController::DeviceChanged(ApplySetting setting) {
  PartialChange change{setting, model_.currentProfile};
  change.silent = true;
  apply_.DeviceChanged(change);
}

void MouseController::StartMouseApply(bool full, const ApplyFlags& flags) {
  std::optional<PartialChange> change;
  if (!full) {
    change = PartialChange{lastSetting_, model_.currentProfile, lastSetting_ == ApplySetting::Key ? editedKey_ : -1};
  }
  KeepRequest(full, std::move(change), flags);
}

void MouseController::SetForced() { apply_.AddFlags({.forced = true}); }

bool MouseController::ProfileSwitchPending() const { return apply_.PendingFlags().profileSwitch; }

int MouseController::RunSlot() const { return std::clamp(model_.currentProfile, 0, kMouseProfiles - 1); }

std::span<const uint16_t> MouseController::ModelStamps() const {
  return std::span<const uint16_t>(model_.stamps.data(), kMouseProfiles);
}

std::function<void()> MouseController::PrepareRun(Job taken) {
  ApplyJob job;
  static_cast<Job&>(job) = std::move(taken);
  job.wireless = Wireless();
  job.model = MouseApplySnapshot::Of(model_);
  if (!loaded_ || !featureRead_ || !job.model.loaded || writer_ == nullptr) {
    LogWarning(featureRead_ ? "mouse apply: nothing sent, no mouse configuration is loaded"
                            : "mouse apply: nothing sent, the mouse's feature file could not be read");
    TellRunEnd(MouseApplyResult{.status = MouseApplyResult::Status::NotLoaded, .full = job.full, .profile = job.slot});
    return {};
  }
  if (!job.full && job.partials.empty()) return {};
  job.repeat = currentDeviceSlot_ && currentDeviceSlot_() == 1 ? 1 : std::max(job.model.writeTimes, 1);
  return [this, job = std::move(job)] { RunWorker(job); };
}

// ---- the worker thread

void MouseController::RunWorker(const ApplyJob& job) {
  RunWorkerBody<ApplyOutcome>(
      job,
      [&](ApplyOutcome& out) {
        writer_->FillMouseDeviceModel(job.model);
        if (job.full) {
          Full(job, out, job.forceWrite);
        } else {
          Partial(job, out);
        }
      },
      [&](ApplyOutcome& out) { RenewStamp(job, out); }, [this](const ApplyOutcome& out) { FinishApply(out); });
}

void MouseController::Full(const ApplyJob& job, ApplyOutcome& out, bool forceWrite) {
  const int p = job.slot;
  const auto profile = static_cast<size_t>(p);
  bool profileRead = false;
  bool stampsRead = false;
  int deviceProfile = -1;
  if (!job.wireless) {
    // Over the wireless link reads only send their requests: the device counts as unknown.
    DeviceRequestBlock& block = link_->MouseBlock();
    block.opcode = kOpSettings;
    block.subCommand = static_cast<uint8_t>(SettingsItem::Select);
    block.ClearKeepingCommand();
    profileRead = link_->DeviceRead(DeviceKind::Mouse) == 1;
    deviceProfile = profileRead ? block.slot : -1;
    if (profileRead) {
      block.opcode = kOpSettings;
      block.subCommand = static_cast<uint8_t>(SettingsItem::Stamp);
      stampsRead = link_->DeviceRead(DeviceKind::Mouse) == 1;
    }
    out.readDevice = true;
    out.deviceStamps = block.stamps;  // 0 when the reads failed: the block was cleared
    out.deviceSlot = deviceProfile;
  }

  const bool upToDate = profileRead && stampsRead && out.deviceStamps[profile] == job.model.stamps[profile];
  if (!upToDate || forceWrite || job.flags.forced) {
    const WriterReport report = writer_->InitMouseApply();
    out.wrote = true;
    out.wholeProfile = true;
    out.arrived = report.ok;
    out.deviceSlot = report.ok ? p : -1;
    return;
  }
  // The device holds the profile. It is switched to it when the page switched profiles, or
  // when it is on another one (partial settings go to the profile the device is on).
  if (!job.flags.profileSwitch && deviceProfile == p) return;
  out.switched = true;
  if (!writer_->SendSettingsItemRepeated(SettingsItem::Select, p)) {
    out.arrived = false;
    out.deviceSlot = -1;
    return;
  }
  out.deviceSlot = p;
  out.readBack = writer_->ReadBackMouseState();
}

void MouseController::Partial(const ApplyJob& job, ApplyOutcome& out) {
  const int p = job.slot;
  int deviceProfile = job.deviceSlot;
  // The profile the device is on is read only when it is not known: a full apply read it or
  // selected it, and the device's own switches reach the controller as profile keys.
  if (!job.wireless && deviceProfile < 0) {
    DeviceRequestBlock& block = link_->MouseBlock();
    block.opcode = kOpSettings;
    block.subCommand = static_cast<uint8_t>(SettingsItem::Select);
    deviceProfile = link_->DeviceRead(DeviceKind::Mouse) == 1 ? block.slot : -1;
  }
  // The one setting is enough only when the device holds the profile otherwise: on it, with
  // the model's stamp. Else the profile is written whole.
  const auto profile = static_cast<size_t>(p);
  if (deviceProfile != p || job.deviceStamps[profile] != job.model.stamps[profile]) {
    LogInfo("mouse apply: the device does not hold profile " + std::to_string(p) + "; writing it whole");
    Full(job, out, true);
    return;
  }
  out.deviceSlot = p;
  for (const PartialChange& change : job.partials) {
    bool sent = false;
    bool arrived = true;
    const auto sendSetting = [&](ApplySetting setting) {
      sent = true;
      arrived = writer_->SendSettingRepeated(setting, p) && arrived;
    };
    switch (change.setting) {
      case ApplySetting::Power:
        sent = true;
        arrived = writer_->SendSettingsItemRepeated(change.power, p) && arrived;
        break;
      case ApplySetting::FireKeys:
        // Every fire key of the profile again, with the new fire interval.
        for (const auto& [name, entry] : job.model.keyMaps[profile]) {
          if (entry.code != mouse_fn::kFireKey || !writer_->SetEditedPageKey(MouseKeyNumber(name))) continue;
          writer_->SetFireKeys(true);
          sendSetting(ApplySetting::FireKeys);
        }
        writer_->SetFireKeys(false);
        break;
      case ApplySetting::Key:
        if (writer_->SetEditedPageKey(change.key)) {
          sendSetting(ApplySetting::Key);
        } else {
          LogWarning("mouse apply: page key " + std::to_string(change.key) + " has no device key");
        }
        break;
      case ApplySetting::ReportRate:
      case ApplySetting::DpiTable:
      case ApplySetting::DpiColours:
      case ApplySetting::Lighting:
        sendSetting(change.setting);
        break;
      case ApplySetting::ScrollKey:
        break;  // the mouse has none
    }
    out.wrote = out.wrote || sent;
    if (!arrived) {
      out.arrived = false;
      return;
    }
  }
}

void MouseController::RenewStamp(const ApplyJob& job, ApplyOutcome& out) {
  const auto profile = static_cast<size_t>(out.slot);
  // Never the old value: a device that misses the new stamp must not match by chance.
  const uint16_t stamp = NewConfigStampOtherThan({job.model.stamps[profile], out.deviceStamps[profile]});
  out.newStamps.push_back({out.slot, stamp});
  // The device is stamped only when everything before reached it.
  if (!out.arrived) {
    LogWarning("mouse apply: profile " + std::to_string(out.slot) +
               " did not reach the device whole; it is not stamped and will be written again");
    return;
  }
  writer_->SetStagedStamp(out.slot, stamp);
  if (writer_->SendSettingsItemRepeated(SettingsItem::Stamp, out.slot)) {
    out.stamped = true;
    out.deviceStamps[profile] = stamp;
  } else {
    out.arrived = false;
  }
}

// ---- the end of a run (UI thread)

void MouseController::FinishApply(const ApplyOutcome& out) {
  MouseApplyResult result;
  result.full = out.full;
  result.profile = out.slot;
  result.wholeProfile = out.wholeProfile;
  result.switched = out.switched;
  result.deviceStamped = out.stamped;
  result.macrosNotSent = out.macrosNotSent;

  apply_.TakeDeviceState(out.readDevice || out.stamped, out.deviceStamps, out.readDevice || out.deviceSlot >= 0,
                         out.deviceSlot);

  const auto p = static_cast<size_t>(out.slot);
  if (out.readBack) {
    // What the device holds of the profile's state; the page shows it when the profile is
    // still the current one.
    const bool current = model_.currentProfile == out.slot;
    if (out.readBack->mode >= 0) {
      model_.lighting[p][0].curselmode = out.readBack->mode;
      if (current) SelectMouseLedModeUi(out.readBack->mode);
    }
    if (out.readBack->stage >= 0) {
      model_.adv[p].currentStage = out.readBack->stage;
      if (current) SelectDpiStageUi(out.readBack->stage);
    }
    if (out.readBack->rate >= 0) {
      model_.adv[p].rateIndex = out.readBack->rate;
      if (current) SelectReportRateUi(out.readBack->rate);
    }
  }

  SaveRunEnd(
      out.newStamps, out.stamped ? out.slot : -1,
      [&] {
        const size_t before = result.problems.size();
        if (out.full) {
          if (const WriteResult written = model_.SaveMouseConfigJson(ConfigFile()); !written) {
            result.problems.push_back("the mouse configuration was not saved: " + written.error);
          }
          if (!model_.SaveChipReset(FeatureFile())) {
            result.problems.push_back("the stage gears could not be written to " + FeatureFile().string());
          }
        } else {
          for (std::string& line : SaveMouseSettings()) result.problems.push_back(std::move(line));
        }
        return result.problems.size() == before;
      },
      [&](const std::vector<RenewedStamp>& stamps) { StoreStamps(stamps, &result.problems); });
  // The mouse has what the files could not keep: the page says so, never "saved".
  apply_.AddNotSaved(result);

  {
    const RefreshMute::Hold refresh = pageRefresh_.Mute();
    const int mode = model_.lighting[static_cast<size_t>(model_.currentProfile)][0].curselmode;
    Page().SelectLedModeListItem(mode);
  }
  if (!out.silent) Page().ShowApplyProgress(false, false);
  FinishRun(result, out,
            [&] { return macroStore_ != nullptr ? macroStore_->MacroNamesText(out.macrosNotTaken) : std::string(); },
            [this](const MouseApplyResult& told) { TellRunEnd(told); });
}

}  // namespace zorv
