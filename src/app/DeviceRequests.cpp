// What the window asks of the two controllers for the pages: a kind's configuration loaded
// from its files (LoadKindConfig). Every request goes to the controller, device or not: it
// keeps what a busy or absent device is to get, and starts no apply against a device that is
// away. The pages ask their controller for applies themselves; the settings and sleep-time
// windows' settings are in SmallWindows.cpp.

#include "app/MainWindow.h"
#include "platform/Log.h"

namespace zorv {

void CZorvMainWnd::LoadKindConfig(DeviceKind kind) {
  if (kind == DeviceKind::Mouse) {
    RefreshMouseFromDevice();
  } else {
    keyboard_.LoadProfiles();
  }
}

// ---- the mouse

void CZorvMainWnd::RefreshMouseFromDevice() {
  // The page gets the load's report through MouseLoaded, when its status read is answered
  // (after a running apply); the DPI popup then takes the chip's gears.
  mouse_.RefreshMouseFromDevice(
      [this](const MouseLoadReport&) { smallWindows_.SetDpiSliderMax(static_cast<int>(mouse_.Model().gears.size())); });
}

}  // namespace zorv
