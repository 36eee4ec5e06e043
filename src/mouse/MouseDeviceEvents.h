#pragma once

// What the mouse itself reports, taken into the mouse controller on the UI thread:
//   - the mouse status poll (WM_MOUSE_STATUS): link, battery, charging and the sensor chip;
//   - the device keys (WM_DEVICE_DPI_KEY, WM_DEVICE_PROFILE_KEY, WM_DEVICE_FUNC_KEY,
//     WM_DEVICE_RATE_KEY), whose wParam is (page key number << 8) + the report's code,
//     mirrored in the model the way the mouse changed itself.
// The main window hands each message of a mouse entry to it, with whether the entry is
// present and whether it is the current device.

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

class MouseDeviceEvents {
 public:
  MouseDeviceEvents(MouseController& controller, DeviceLink& link, DeviceLinkStates& states,
                    const DeviceFeatureMaps& maps, MouseStatusHost* host);

  // WM_MOUSE_STATUS (wParam force, lParam takeStatus). Dropped while the busy flag is held.
  void OnStatusPoll(bool force, bool takeStatus);
  void OnDpiKey(uint64_t wParam, int entryIndex, bool entryPresent, bool currentDevice);
  void OnProfileKey(uint64_t wParam, bool entryPresent, bool currentDevice);
  void OnFunctionKey(uint64_t wParam, bool entryPresent);
  void OnRateKey(uint64_t wParam, bool entryPresent);

 private:
  MouseStatusHost& Host() { return host_ != nullptr ? *host_ : noHost_; }
  bool Wireless() const { return link_.transport().WirelessMode(DeviceKind::Keyboard); }

  MouseController& controller_;
  DeviceLink& link_;
  DeviceLinkStates& states_;
  const DeviceFeatureMaps& maps_;
  MouseStatusHost* host_;
  MouseStatusHost noHost_;
};

}  // namespace zorv
