// What the window asks of the two controllers for the pages: a kind's configuration loaded
// from its files (LoadKindConfig) and the power and sleep settings of the settings
// and sleep-time windows. Every request goes to the controller, device or not: it keeps what
// a busy or absent device is to get, and starts no apply against a device that is away. The
// pages ask their controller for applies themselves.

#include "app/MainWindow.h"
#include "platform/Log.h"
#include "ui/WindowMessages.h"

namespace zorv {

void CZorvMainWnd::LoadKindConfig(int devType) {
  if (devType == kDevTypeMouse) {
    RefreshMouseFromDevice();
  } else {
    keyboard_.LoadProfiles();
  }
}

// ---- the keyboard

void CZorvMainWnd::OnKeyboardSleepTime(WPARAM minutes) { keyboard_.RequestSleepTime(static_cast<int>(minutes)); }

// ---- the mouse

void CZorvMainWnd::RefreshMouseFromDevice() {
  // The page gets the load's report through MouseLoaded, at once or when a running apply ends.
  mouse_.RefreshMouseFromDevice();
  SetDpiSliderMax(static_cast<int>(mouse_.Model().gears.size()));
}

void CZorvMainWnd::SaveMouseSettings() {
  for (const std::string& line : mouse_.SaveMouseSettings()) LogError("mouse: " + line);
}

bool CZorvMainWnd::MouseApplyRunning() const { return mouse_.ApplyRunning(); }

void CZorvMainWnd::StartMouseApply(bool full) { mouse_.StartMouseApply(full); }

void CZorvMainWnd::OnPowerSetting(UINT msg, WPARAM wParam, LPARAM lParam) {
  const int value = static_cast<int>(wParam);
  switch (msg) {
    case msg::WM_SET_POWER_SAVE:
      mouse_.RequestPowerSave(value);
      break;
    case msg::WM_SET_SLEEP_TIME:
      mouse_.RequestSleepTime(value);
      break;
    case msg::WM_SET_POWERDOWN_TIME:
      mouse_.RequestPowerDownTime(value);
      break;
    case msg::WM_SET_LINE_RIPPLE:
      mouse_.RequestLineRipple(value, static_cast<int>(lParam));
      break;
    case msg::WM_SET_LOD:
      mouse_.RequestLiftOff(value);
      break;
    default:
      break;
  }
}

}  // namespace zorv
