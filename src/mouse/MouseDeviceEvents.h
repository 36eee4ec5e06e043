#pragma once

// What the mouse itself reports, taken into the mouse controller on the UI thread:
//   - the mouse status poll (OnStatusPoll): link, battery, charging and the sensor chip;
//   - the device keys (OnDeviceDpiKey, OnDeviceProfileKey, OnDeviceFuncKey, OnDeviceRateKey),
//     which the dispatcher hands over with the button's page key number, the report's code,
//     whether the entry is present and whether it is the current device; mirrored in the
//     model the way the mouse changed itself.

#include <cstdint>
#include <string>

#include "device/DeviceEvents.h"
#include "device/DeviceFeatureMaps.h"
#include "device/DeviceLink.h"
#include "device/StatusRead.h"
#include "mouse/MouseController.h"

namespace zorv {

// The main window's part (UI thread). Every hook does nothing until filled.
class MouseStatusHost : public StatusDisplay {
 public:
  virtual void RefreshMouseConnectionUI() {}
  // When the DPI popup exists: its slider's range becomes the gear count.
  virtual void SetDpiSliderMax(int /*gearCount*/) {}
  // A DPI key on the mouse, when [Set] DpiPopEn is set and the DPI popup exists: the popup
  // shows the stage (1-based), the stage's gear as the slider value and its DPI text, and the
  // current profile.
  virtual void ShowDpiPopup(int /*entryIndex*/, int /*stage*/, int /*gear*/, const std::string& /*dpiText*/,
                            int /*profile*/) {}
};

class MouseDeviceEvents : public DeviceKindEvents {
 public:
  MouseDeviceEvents(MouseController& controller, DeviceLink& link, DeviceLinkStates& states,
                    const DeviceFeatureMaps& maps, MouseStatusHost* host);

  // DeviceKindEvents. The status poll is dropped while the busy flag is held; its read runs
  // on the mouse's worker thread and the poll ends on the UI thread when the answer comes.
  void OnStatusPoll(bool force, bool takeStatus) override;
  // Code: the DPI stage (1-based).
  void OnDeviceDpiKey(const DeviceKey& key) override;
  // Code: the profile (0..2; another is profile 0).
  void OnDeviceProfileKey(const DeviceKey& key) override;
  // Code: the device's lighting mode.
  void OnDeviceFuncKey(const DeviceKey& key) override;
  // Code: the report rate of the key's button.
  void OnDeviceRateKey(const DeviceKey& key) override;

 private:
  MouseStatusHost& Host() { return host_ != nullptr ? *host_ : noHost_; }
  bool Wireless() const { return link_.transport().WirelessMode(DeviceKind::Keyboard); }
  // The poll's answer, on the UI thread; lets go of the busy flag.
  void TakeStatusPoll(const StatusReply& reply, int deviceSlot, bool force, bool takeStatus);

  MouseController& controller_;
  DeviceLink& link_;
  DeviceLinkStates& states_;
  const DeviceFeatureMaps& maps_;
  MouseStatusHost* host_;
  MouseStatusHost noHost_;
};

}  // namespace zorv
