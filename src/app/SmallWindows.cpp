// The small windows of the main window: the keyboard page's tip window and the DPI popup
// (made hidden at "windowinit"), the close prompt, the settings window, the sleep-time window
// and the version window, the update command, and the pop-ups that go when the device does.

#include "app/AutoUpdate.h"
#include "app/CloseWnd.h"
#include "app/MainWindow.h"
#include "app/SettingWnd.h"
#include "app/SoftVersion.h"
#include "keyboard/SleepTimeWnd.h"
#include "macro/PopMacroSetWnd.h"
#include "platform/Log.h"
#include "ui/ApplyProgress.h"
#include "ui/PopTipWnd.h"
#include "ui/ProgramWindows.h"

namespace zorv {

void CZorvMainWnd::CreateTipWindow() {
  tipWindow_ = std::make_unique<CPopTipWnd>();
  if (tipWindow_->CreateHidden(GetHWND()) == nullptr) {
    LogWarning("the tip window could not be created");
    tipWindow_.reset();
  }
  dpiPopup_ = std::make_unique<DpiPopup>();
  if (dpiPopup_->CreateHidden(GetHWND()) == nullptr) {
    LogWarning("the DPI popup could not be created");
    dpiPopup_.reset();
  }
}

void CZorvMainWnd::HideTipWindow() {
  if (tipWindow_ != nullptr && IsWindow(tipWindow_->GetHWND())) tipWindow_->ShowWindow(false, false);
}

void CZorvMainWnd::SetDpiSliderMax(int gearCount) {
  if (dpiPopup_ != nullptr) dpiPopup_->SetDpiSliderMax(gearCount);
}

void CZorvMainWnd::ShowDpiPopup(int entryIndex, int stage, int gear, const std::string& dpiText,
                                int profile) {
  if (dpiPopup_ == nullptr || settings_.Int(setting::kDpiPopEn) == 0) return;
  const DeviceEntry* entry = entryIndex >= 0 ? Entry(static_cast<size_t>(entryIndex)) : nullptr;
  DpiPopupInfo info;
  info.stage = stage;
  info.sliderValue = gear;
  info.dpiText = CDuiString::FromUtf8(dpiText);
  if (entry != nullptr) info.deviceName = CDuiString::FromUtf8(entry->UITextName);
  dpiPopup_->SetCaptionText(CDuiString(texts_.mouse.Text(u"Current DPI Position")));
  const std::u16string profileKey = u"Profile" + Utf8ToUtf16(std::to_string(profile + 1));
  dpiPopup_->SetModeText(CDuiString(texts_.mouse.Text(profileKey)));
  dpiPopup_->ShowDpiPopup(info);
}

void CZorvMainWnd::OpenSettingsWindow() {
  SetControlVisible(apply_progress::kSettingOverlay, true);
  Setting::Options options;
  options.programFolder = programFolder_;
  options.configFolder = userFolders_.config;
  options.texts = SettingTexts();
  options.closeChoice = tray_.CloseOption();
  options.remind = tray_.Remind();
  options.chargeCount = keyboard_.StatusValue();
  options.answers = this;
  // The window tells its end with SettingClosed, which takes the overlay away.
  Setting::Open(GetHWND(), std::move(options));
}

std::vector<std::pair<CDuiString, CDuiString>> CZorvMainWnd::SettingTexts() const {
  std::vector<std::pair<CDuiString, CDuiString>> table;
  for (const TextEntry& entry : texts_.othersUI.entries) table.emplace_back(entry.key, entry.text);
  // The window's message boxes.
  for (const TextEntry& entry : texts_.messages.entries) table.emplace_back(entry.key, entry.text);
  return table;
}

void CZorvMainWnd::OpenSleepTimeWindow(CControlUI* sender) {
  if (sender == nullptr || (sleepTimeWindow_ != nullptr && IsWindow(sleepTimeWindow_))) return;
  const RECT pos = sender->GetPos();
  const POINT topLeft = ClientToScreen({pos.left, pos.top});
  const RECT onScreen{topLeft.x, topLeft.y, topLeft.x + pos.Width(), topLeft.y + pos.Height()};
  CSleepTimeWnd::Links links;
  links.programFolder = userFolders_.config;
  // Over the mouse page it sets the mouse's sleep time, else the keyboard's.
  if (currentDeviceKind_ == kPageMouse) {
    links.setSleepTime = [this](int minutes) { SetSleepTime(minutes); };
  } else {
    links.setSleepTime = [this](int minutes) { keyboard_.RequestSleepTime(minutes); };
  }
  sleepTimeWindow_ = CSleepTimeWnd::Open(GetHWND(), onScreen, std::move(links));
}

void CZorvMainWnd::CloseSleepTimeWindow() {
  if (sleepTimeWindow_ == nullptr) return;
  // The window object deletes itself when its window is gone.
  if (CWindowWnd* window = CWindowWnd::FromHandle(sleepTimeWindow_)) window->DestroyWindow();
  sleepTimeWindow_ = nullptr;
}

void CZorvMainWnd::OpenVersionWindow() {
  // Dimmed behind it, as behind the other windows that hold the main window.
  SetControlVisible(apply_progress::kSettingOverlay, true);
  SoftVersion version(programFolder_, texts_, userFolders_.cache);
  version.RunModal(GetHWND());
  SetControlVisible(apply_progress::kSettingOverlay, false);
}

void CZorvMainWnd::LaunchAutoUpdate() { zorv::LaunchAutoUpdate(programFolder_, GetHWND(), texts_); }

// ---- what the settings window tells ----------------------------------------------------------------
// The mouse's settings go to its controller, device or not: it keeps what a busy or absent
// mouse is to get.

void CZorvMainWnd::SetPowerSave(int choice) { mouse_.RequestPowerSave(choice); }

void CZorvMainWnd::SetSleepTime(int minutes) { mouse_.RequestSleepTime(minutes); }

void CZorvMainWnd::SetPowerDownTime(int minutes) { mouse_.RequestPowerDownTime(minutes); }

void CZorvMainWnd::SetLineRipple(int straightLine, int ripple) { mouse_.RequestLineRipple(straightLine, ripple); }

void CZorvMainWnd::SetLod(int index) { mouse_.RequestLiftOff(index); }

void CZorvMainWnd::CheckUpdate() { LaunchAutoUpdate(); }

void CZorvMainWnd::SettingClosed() {
  if (HWND setting = FindWindow(u"", u"setting")) {
    if (CWindowWnd* window = CWindowWnd::FromHandle(setting)) window->DestroyWindow();
  }
  BringToFront();
  SetControlVisible(apply_progress::kSettingOverlay, false);
  // The connection state again, from the event loop.
  PostToWindow(GetHWND(), [this] { RefreshConnectionUI(false); });
  ReloadTexts();
}

// ---- the connection box's mask ---------------------------------------------------------------------------

void CZorvMainWnd::ShowMask(bool show) {
  if (m_pm.FindControl(apply_progress::kOverlay) == nullptr) return;
  if (show) {
    SetControlVisible(apply_progress::kSettingOverlay, false);
    SetControlVisible(apply_progress::kOverlay, true);
  } else {
    SetControlVisible(apply_progress::kOverlay, false);
  }
}

void CZorvMainWnd::MsgBoxClosed() {
  connectionBox_.Close();
  tray_.HideToTray();
}

void CZorvMainWnd::DestroyPopupWindows() {
  for (const char16_t* name : {CPopMacroSetWnd::kWindowName, u"setting"}) {
    HWND hwnd = FindWindow(u"", name);
    CWindowWnd* window = hwnd != nullptr ? CWindowWnd::FromHandle(hwnd) : nullptr;
    if (window == nullptr) continue;
    window->DestroyWindow();
  }
}

}  // namespace zorv
