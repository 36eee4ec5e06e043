// What the window asks of the two controllers for the pages: a kind's configuration loaded
// from its files or saved (WM_DeviceConfig). Every request goes to the controller, device or
// not: it keeps what a busy or absent device is to get, and starts no apply against a device
// that is away. The pages ask their controller for applies themselves; the settings and
// sleep-time windows' settings are in SmallWindows.cpp.

#include "app/MainWindow.h"
#include "platform/Log.h"
#include "ui/WindowMessages.h"

namespace zorv {

void CZorvMainWnd::OnDeviceConfig(WPARAM side, LPARAM what) {
  if (side == msg::kSideMouse && what == 1) {
    RefreshMouseFromDevice();
  } else if (side == msg::kSideMouse && what == 2) {
    SaveMouseSettings();
  } else if (side == msg::kSideKeyboard && what == 1) {
    keyboard_.LoadProfiles();
  } else if (side == msg::kSideKeyboard && what == 2) {
    KeyboardProfiles::SaveAllHooks hooks;
    hooks.updateMacroUsage = [this] { keyboard_.Page().UpdateMacroUsage(); };
    if (const ProfileOpResult saved = keyboard_.Profiles().SaveAllAndNotify(hooks); !saved.error.empty()) {
      LogError("keyboard: " + saved.error);
    }
  }
}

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

}  // namespace zorv
