#include "mouse/MouseDeviceEvents.h"

#include <algorithm>

#include "device/StatusRead.h"

namespace zorv {

MouseDeviceEvents::MouseDeviceEvents(MouseController& controller, DeviceLink& link, DeviceLinkStates& states,
                                     const DeviceFeatureMaps& maps, MouseStatusHost* host)
    : controller_(controller), link_(link), states_(states), maps_(maps), host_(host) {}

void MouseDeviceEvents::OnStatusPoll(bool force, bool takeStatus) {
  if (!controller_.BeginStatusPoll()) return;
  const std::optional<StatusRead> status =
      PollDeviceStatus(link_, DeviceKind::Mouse, states_, Host(), takeStatus);
  if (!status) {
    controller_.EndStatusPoll();
    return;
  }
  // The status value of a mouse is its sensor chip.
  if (status->statusValue) controller_.TakeSensorChip(static_cast<int>(*status->statusValue));
  if (states_.LastMouseLinkState() != status->link || force) Host().RefreshMouseConnectionUI();
  states_.SetLastMouseLinkState(status->link);
  controller_.RefreshDpiPage();
  Host().SetDpiSliderMax(static_cast<int>(controller_.Model().gears.size()));
  controller_.EndStatusPoll();
}

void MouseDeviceEvents::OnDpiKey(uint64_t wParam, int entryIndex, bool entryPresent, bool currentDevice) {
  const int stage = static_cast<int>(wParam & 0xFF) - 1;
  if (stage < 0 || stage >= kDpiStages) return;
  MouseConfigModel& model = controller_.Model();
  const int profile = std::clamp(model.currentProfile, 0, kMouseProfiles - 1);
  if (currentDevice) controller_.SelectDpiStageFromDevice(stage);
  if (entryPresent) {
    model.adv[static_cast<size_t>(profile)].currentStage = stage;
    controller_.DeviceChanged(kMouseApplyDpiTable);
  }
  const int gear = model.adv[static_cast<size_t>(profile)].stages[static_cast<size_t>(stage)].gear;
  const std::string text = gear >= 1 && static_cast<size_t>(gear) <= model.gears.size()
                               ? model.gears[static_cast<size_t>(gear - 1)].text
                               : std::string();
  Host().ShowDpiPopup(entryIndex, stage + 1, gear, text, profile);
}

void MouseDeviceEvents::OnProfileKey(uint64_t wParam, bool entryPresent, bool currentDevice) {
  int profile = static_cast<int>(wParam & 0xFF);
  if (profile > 2) profile = 0;
  if (currentDevice) {
    // The page follows and a full apply starts.
    controller_.SelectProfileFromDevice(profile);
    return;
  }
  if (entryPresent || Wireless()) controller_.Model().currentProfile = profile;
  controller_.StartMouseApply(true);
}

void MouseDeviceEvents::OnFunctionKey(uint64_t wParam, bool entryPresent) {
  if (!entryPresent && !Wireless()) return;
  controller_.SelectLedModeFromDevice(static_cast<int>(wParam & 0xFF));
  controller_.DeviceChanged(kMouseApplyLighting);
}

void MouseDeviceEvents::OnRateKey(uint64_t wParam, bool entryPresent) {
  if (!entryPresent) return;
  const int keyNumber = static_cast<int>(wParam >> 8);
  if (!maps_.HasKey(keyNumber)) return;
  if (controller_.SelectReportRateFromDevice(keyNumber, static_cast<int>(wParam & 0xFF)))
    controller_.DeviceChanged(kMouseApplyReportRate);
}

}  // namespace zorv
