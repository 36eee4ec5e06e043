/*
 * Carries into the mouse controller what the mouse reports by itself. A status poll runs in two
 * halves: the request takes the controller's poll state, and the answer handler shows the link,
 * passes on the sensor chip and gives the poll state back on both of its paths. The key handlers
 * check or fold the reported code, bring the controller in line with it and, for DPI stage,
 * lighting and report rate, name the changed setting through DeviceChanged.
 */
#include "mouse/MouseDeviceEvents.h"

#include <algorithm>

#include "device/StatusRead.h"

namespace zorv {

MouseDeviceEvents::MouseDeviceEvents(MouseController& controller, DeviceLink& link, DeviceLinkStates& states,
                                     const DeviceFeatureMaps& maps, MouseStatusHost* host)
    : controller_(controller), link_(link), states_(states), maps_(maps), host_(host) {}

void MouseDeviceEvents::OnStatusPoll(bool force, bool takeStatus) {
  if (!controller_.BeginStatusPoll()) return;
  // Taken before the read starts, so the answer is shown for the slot that was current when the
  // poll began, even if another is selected meanwhile.
  const int deviceSlot = Host().CurrentDeviceSlot();
  controller_.ReadPollStatus([this, force, takeStatus, deviceSlot](const StatusReply& reply) {
    TakeStatusPoll(reply, deviceSlot, force, takeStatus);
  });
}

void MouseDeviceEvents::TakeStatusPoll(const StatusReply& reply, int deviceSlot, bool force, bool takeStatus) {
  const std::optional<StatusRead> status =
      ShowDeviceStatus(reply, DeviceKind::Mouse, states_, Host(), deviceSlot, takeStatus);
  // With no status the remembered link state and the DPI page stay as they are, but the poll must
  // still be ended or later polls would be dropped.
  if (!status) {
    controller_.EndStatusPoll();
    return;
  }
  // The status value of a mouse is its sensor chip.
  if (status->statusValue) controller_.TakeSensorChip(static_cast<int>(*status->statusValue));
  // Compared before the remembered state is overwritten; the other way round a link change would
  // go unnoticed and only force would refresh.
  if (states_.LastMouseLinkState() != status->link || force) Host().RefreshMouseConnectionUI();
  states_.SetLastMouseLinkState(status->link);
  controller_.RefreshDpiPage();
  Host().SetDpiSliderMax(static_cast<int>(controller_.Model().gears.size()));
  controller_.EndStatusPoll();
}

void MouseDeviceEvents::OnDeviceDpiKey(const DeviceKey& key) {
  // Code 3 becomes stage 2; code 0 gives -1 and is dropped before anything changes.
  const int stage = key.code - 1;
  if (stage < 0 || stage >= kDpiStages) return;
  MouseConfigModel& model = controller_.Model();
  const int profile = std::clamp(model.currentProfile, 0, kMouseProfiles - 1);
  if (key.currentDevice) controller_.SelectDpiStageFromDevice(stage);
  if (key.entryPresent) {
    model.adv[static_cast<size_t>(profile)].currentStage = stage;
    controller_.DeviceChanged(ApplySetting::DpiTable);
  }
  const int gear = model.adv[static_cast<size_t>(profile)].stages[static_cast<size_t>(stage)].gear;
  // Gear numbers count from 1, so gear 5 reads gears[4]; gear 0 or one past the list gives an
  // empty text.
  const std::string text = gear >= 1 && static_cast<size_t>(gear) <= model.gears.size()
                               ? model.gears[static_cast<size_t>(gear - 1)].text
                               : std::string();
  Host().ShowDpiPopup(key.entry, stage + 1, gear, text, profile);
}

void MouseDeviceEvents::OnDeviceProfileKey(const DeviceKey& key) {
  int profile = key.code;
  if (profile > 2) profile = 0;
  if (key.currentDevice || key.entryPresent || Wireless()) {
    // Whichever page is in front: the same switch, the mouse's page following when it shows.
    controller_.DeviceSwitchedProfile(profile, key.currentDevice);
    return;
  }
  controller_.StartMouseApply(true);
}

void MouseDeviceEvents::OnDeviceFuncKey(const DeviceKey& key) {
  if (!key.entryPresent && !Wireless()) return;
  controller_.SelectLedModeFromDevice(key.code);
  controller_.DeviceChanged(ApplySetting::Lighting);
}

void MouseDeviceEvents::OnDeviceRateKey(const DeviceKey& key) {
  if (!key.entryPresent) return;
  if (!maps_.HasKey(key.keyNumber)) return;
  if (controller_.SelectReportRateFromDevice(key.keyNumber, key.code))
    controller_.DeviceChanged(ApplySetting::ReportRate);
}

}  // namespace zorv
